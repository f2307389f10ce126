// ASCII-only case folding, as Windows compares file names.
#pragma once

#include <string>
#include <string_view>

namespace varnick {

// Only 'A' to 'Z' are shifted; bytes above 127, such as parts of UTF-8 characters, stay as they
// are.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Folding keeps each byte in its place, so names of different lengths never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace varnick
