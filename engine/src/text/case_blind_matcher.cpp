/*
 * Maps each wanted name's lower-case form to a slot and keeps, per slot, the byte-wise smallest
 * entry offered.
 */
#include "case_blind_matcher.h"

#include "ascii_case.h"

namespace varnick {

CaseBlindMatcher::CaseBlindMatcher(const std::vector<std::string_view>& wanted) {
  slotOfWanted_.reserve(wanted.size());
  for (const std::string_view name : wanted) {
    // Names equal but for case share one slot, so "A.txt" and "a.txt" get the same match.
    slotOfWanted_.push_back(slotOf_.try_emplace(AsciiLower(name), slotOf_.size()).first->second);
  }
  matches_.resize(slotOf_.size());
}

void CaseBlindMatcher::Offer(std::string_view entry) {
  const auto found = slotOf_.find(AsciiLower(entry));
  if (found == slotOf_.end()) return;
  std::optional<std::string>& match = matches_[found->second];
  // The smaller entry replaces the kept one, so the result doesn't depend on listing order.
  if (!match || entry < *match) match = std::string(entry);
}

const std::string* CaseBlindMatcher::Match(std::size_t i) const {
  const std::optional<std::string>& match = matches_[slotOfWanted_[i]];
  return match ? &*match : nullptr;
}

}  // namespace varnick
