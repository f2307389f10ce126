#include "data_items.h"

namespace varnick {
namespace {

constexpr std::string_view kDelimiters = ",\r\n";  // a comma, or a line end: CR LF, CR or LF

}  // namespace

void DataItemReader::ConsumeDelimiter() {
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;  // CR LF
  ++pos_;
}

DataItemReader::Status DataItemReader::ReadDataItem(std::string& item) {
  std::string_view view;
  const Status status = ReadDataItem(view);
  if (status == Status::Ok) item.assign(view);
  return status;
}

DataItemReader::Status DataItemReader::ReadDataItem(std::string_view& item) {
  if (AtEnd()) return Status::AtEnd;
  while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;

  if (pos_ < text_.size() && text_[pos_] == '"') {
    const std::size_t close = text_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return Status::UnterminatedQuote;
    item = text_.substr(pos_ + 1, close - pos_ - 1);
    // Whatever stands between the closing quote and the next comma or line
    // end is not part of any item.
    pos_ = text_.find_first_of(kDelimiters, close + 1);
    if (pos_ == std::string_view::npos) pos_ = text_.size();
    ConsumeDelimiter();
    return Status::Ok;
  }

  std::size_t end = text_.find_first_of(kDelimiters, pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view raw = text_.substr(pos_, end - pos_);
  const std::size_t last = raw.find_last_not_of(' ');
  raw = raw.substr(0, last == std::string_view::npos ? 0 : last + 1);  // still a part of the text when empty
  item = raw;
  pos_ = end;
  ConsumeDelimiter();
  return Status::Ok;
}

}  // namespace varnick
