// Rows of a transit file whose key differs from a symbol's only in case
// (rows of "zb" for the symbol ZB). The merge matches keys case included,
// so it never merges them; a check that finds a day without rows of a
// symbol can then say why. Watches the file's bytes as they are read, so
// that the file is read once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "key_table.h"

namespace varnick {

class OtherCaseRows {
 public:
  explicit OtherCaseRows(std::span<const std::string> symbols);

  // The next bytes of the file, in order; an empty piece ends it.
  void Watch(std::string_view piece);

  // The key of the first row that differs only in case from `symbol` (one
  // of those given; of several that differ only in case, the first), without
  // trailing blanks; empty when there is none.
  std::string_view Of(std::string_view symbol) const;

 private:
  void EndRow();

  KeyTable bySymbol_;                  // a symbol's key in lower case -> its index
  std::vector<std::uint32_t> exact_;   // by index: the key as written
  std::vector<std::string> found_;     // by index
  char key_[4] = {};
  std::size_t column_ = 0;             // key characters of the row being read, up to 4
  std::size_t read_ = 0;               // bytes of the file so far, up to its byte-order mark's size
};

}  // namespace varnick
