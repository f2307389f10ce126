// A transit row's key: its first four characters as one number, blanks put
// in where it has fewer. Trailing blanks don't count: "ZB", "ZB  " and a row
// that starts "ZB  " have one key.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace varnick {

inline constexpr std::size_t kRowKeyWidth = 4;

inline std::uint32_t RowKeyOf(std::string_view text) {
  std::uint32_t packed = 0;
  if (text.size() >= kRowKeyWidth) {  // every row: its first four characters as they are
    std::memcpy(&packed, text.data(), kRowKeyWidth);
    return packed;
  }
  char key[kRowKeyWidth] = {' ', ' ', ' ', ' '};
  if (!text.empty()) std::memcpy(key, text.data(), text.size());
  std::memcpy(&packed, key, kRowKeyWidth);
  return packed;
}

// A symbol matches the rows of its key when it is its key's text: at most
// four characters, no trailing blank.
inline bool CanMatchRows(std::string_view symbol) {
  return symbol.size() <= kRowKeyWidth && (symbol.empty() || symbol.back() != ' ');
}

}  // namespace varnick
