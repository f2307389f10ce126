// Reading data items always ends, and every item is read from the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  varnick::DataItemReader reader(text);
  std::string item;
  std::size_t items = 0;
  while (!reader.AtEnd()) {
    if (++items > size + 1) std::abort();  // no progress
    const auto status = reader.ReadDataItem(item);
    if (item.size() > size) std::abort();
    if (status == varnick::DataItemReader::Status::UnterminatedQuote) break;
  }
  return 0;
}
