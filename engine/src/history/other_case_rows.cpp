/*
 * Finds, for each symbol, the first transit row whose key matches it only once both are lowered.
 * The constructor indexes symbols by lower-case key; Watch gathers each row's leading key
 * characters across pieces and calls EndRow at each line end; Of reports what EndRow kept.
 */
#include "other_case_rows.h"

#include <algorithm>

#include "ascii_case.h"
#include "row_key.h"
#include "text_lines.h"

namespace varnick {
namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMarkSize = sizeof kUtf8Mark - 1;

std::uint32_t LowerKey(std::string_view text) {
  char lower[kRowKeyWidth];
  // Pads with blanks to the key width before lowering, so a short symbol and a row key padded with
  // blanks give one key; characters past the width are dropped.
  for (std::size_t i = 0; i < kRowKeyWidth; ++i) lower[i] = i < text.size() ? AsciiLower(text[i]) : ' ';
  return RowKeyOf({lower, kRowKeyWidth});
}

}  // namespace

OtherCaseRows::OtherCaseRows(std::span<const std::string> symbols)
    : bySymbol_(symbols.size()), exact_(symbols.size()), found_(symbols.size()) {
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i].empty() || !CanMatchRows(symbols[i])) continue;
    exact_[i] = RowKeyOf(symbols[i]);
    std::uint32_t& index = bySymbol_[LowerKey(symbols[i])];
    // Of symbols equal but for case, the first index is the one found.
    if (index == KeyTable::kNone) index = static_cast<std::uint32_t>(i);
  }
}

void OtherCaseRows::Watch(std::string_view piece) {
  if (piece.empty()) {
    EndRow();
    return;
  }
  const char* at = piece.data();
  const char* const end = at + piece.size();
  while (at != end) {
    const char c = *at;
    // The first row's key begins after a UTF-8 byte-order mark.
    if (read_ < kMarkSize) {
      if (c == kUtf8Mark[read_]) {
        ++read_;
        ++at;
        continue;
      }
      // The first byte that is not part of the mark stops the matching for the rest of the file.
      read_ = kMarkSize;
    }
    if (c == '\r' || c == '\n') {
      EndRow();
      ++at;
    } else if (column_ < kRowKeyWidth) {
      key_[column_++] = c;
      ++at;
    } else {  // the key is read: on to the row's end
      const char* const rowEnd = FindLineEnd(at, end);
      at = rowEnd != nullptr ? rowEnd : end;
    }
  }
}

void OtherCaseRows::EndRow() {
  // A line end right after another, such as the LF of CR LF or a blank row, has no key.
  if (column_ == 0) return;
  std::string_view key(key_, std::min(column_, kRowKeyWidth));
  column_ = 0;
  const std::uint32_t* index = bySymbol_.Find(LowerKey(key));
  if (!index) return;
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  // Equal when lowered but unequal as written means a difference only in case; only the first such
  // row is kept.
  if (RowKeyOf(key) != exact_[*index] && found_[*index].empty()) found_[*index] = std::string(key);
}

std::string_view OtherCaseRows::Of(std::string_view symbol) const {
  if (!CanMatchRows(symbol)) return {};
  const std::uint32_t* index = bySymbol_.Find(LowerKey(symbol));
  return index ? std::string_view(found_[*index]) : std::string_view{};
}

}  // namespace varnick
