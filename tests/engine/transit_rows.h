// Builds transit rows in their fixed columns, prices right-aligned.
#pragma once

#include <string>
#include <string_view>

namespace varnick::testing {

inline std::string RightAligned(std::string_view text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

inline std::string LeftAligned(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Columns 1-4 symbol, 6-16 price 1, 18-25 price 2, 27-34 price 3, 36-43
// price 4, 44-53 unused, 54-61 value 5, 62-69 value 6.
inline std::string TransitRow(std::string_view symbol, std::string_view p1, std::string_view p2,
                              std::string_view p3, std::string_view p4, std::string_view v5,
                              std::string_view v6) {
  return LeftAligned(symbol, 4) + " " + RightAligned(p1, 11) + " " + RightAligned(p2, 8) + " " +
         RightAligned(p3, 8) + " " + RightAligned(p4, 8) + std::string(10, ' ') + RightAligned(v5, 8) +
         RightAligned(v6, 8);
}

}  // namespace varnick::testing
