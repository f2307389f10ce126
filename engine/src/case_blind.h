// File names matched without regard to ASCII case, as Windows matches them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnick {

// The entries of one folder, looked up by name without regard to case. Of
// several entries that differ only in case, the first in byte order is
// taken, whatever order the folder lists them in.
class CaseBlindIndex {
 public:
  explicit CaseBlindIndex(std::vector<std::string> names);
  // The entry named so but for case; null when there is none.
  const std::string* Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string> byLowerName_;
};

}  // namespace varnick
