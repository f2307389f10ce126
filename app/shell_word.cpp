#include "shell_word.h"

#include <cstdio>

namespace varnick {
namespace {

// Plain words need no quotes: letters, digits and a few marks that no
// shell gives a meaning to.
bool IsPlain(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '_' || c == '-' || c == ':' || c == '+' || c == ',' || c == '@';
    if (!plain) return false;
  }
  return word.front() != '-';
}

}  // namespace

std::string ShellWord(std::string_view word) {
  if (IsPlain(word)) return std::string(word);
#ifdef _WIN32
  // PowerShell ends a single-quoted string at ' and at the typographic
  // single quotes U+2018 to U+201B as well; each is doubled to stand for
  // itself.
  std::string quoted = "'";
  for (std::size_t i = 0; i < word.size(); ++i) {
    const bool typographic = word.compare(i, 2, "\xe2\x80") == 0 && i + 2 < word.size() &&
                             static_cast<unsigned char>(word[i + 2]) >= 0x98 &&
                             static_cast<unsigned char>(word[i + 2]) <= 0x9b;
    if (typographic) {
      const std::string_view mark = word.substr(i, 3);
      (quoted += mark) += mark;
      i += 2;
      continue;
    }
    quoted += word[i];
    if (word[i] == '\'') quoted += '\'';
  }
  return quoted + "'";
#else
  // Bytes outside printable ASCII go in as escapes: a page shows them in
  // its own way (not UTF-8 as Latin-1, say), so a copy might differ.
  const auto IsEscaped = [](unsigned char c) { return c < 0x20 || c >= 0x7F; };
  bool escaped = false;
  for (const char c : word) escaped = escaped || IsEscaped(static_cast<unsigned char>(c));
  if (!escaped) {
    std::string quoted = "'";
    for (const char c : word) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }
  std::string quoted = "$'";
  for (const char c : word) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsEscaped(byte)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    } else {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "'";
#endif
}

}  // namespace varnick
