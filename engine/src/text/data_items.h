// Reads data items, the unit of the symbol file and the last-update file:
// blanks ahead are skipped; a quoted item runs to the next double quote;
// any other item runs to the next comma or line end (CR LF, CR or LF) and loses
// its trailing blanks; the comma or line end is consumed with the item.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnick {

class DataItemReader {
 public:
  enum class Status {
    Ok,
    AtEnd,              // asked for an item at the end of the file
    UnterminatedQuote,  // a quoted item with no closing quote
  };

  explicit DataItemReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The item is a part of the text.
  Status ReadDataItem(std::string_view& item);
  Status ReadDataItem(std::string& item);

 private:
  void ConsumeDelimiter();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace varnick
