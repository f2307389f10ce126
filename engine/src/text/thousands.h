// Counts as people read them: 91204 as "91,204".
#pragma once

#include <cstddef>
#include <string>

namespace varnick {

inline std::string WithThousands(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace varnick
