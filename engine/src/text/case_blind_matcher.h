// File names matched without regard to ASCII case, as Windows matches them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnick {

// For some names, the entries of one folder named so but for case. The
// folder's listing is offered entry by entry, and only the entries that
// match are kept, so a folder of thousands costs no index. Of several
// entries that differ only in case, the first in byte order is taken,
// whatever order the folder lists them in.
class CaseBlindMatcher {
 public:
  explicit CaseBlindMatcher(const std::vector<std::string_view>& wanted);

  void Offer(std::string_view entry);
  // The entry that matches wanted[i]; null when there is none.
  const std::string* Match(std::size_t i) const;

 private:
  std::unordered_map<std::string, std::size_t> slotOf_;  // a wanted name in lower case -> its slot
  std::vector<std::size_t> slotOfWanted_;
  std::vector<std::optional<std::string>> matches_;  // by slot
};

}  // namespace varnick
