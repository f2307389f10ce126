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
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c;
    if (c == '\'') quoted += '\'';  // doubled inside single quotes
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
