/*
 * Tests DataItemReader, which splits text into items at commas and at CR, LF or CRLF line ends. An
 * unquoted item is trimmed of surrounding blanks, while a quoted one keeps commas and line breaks.
 * Items shows the calling order: check AtEnd, call ReadDataItem, and stop at UnterminatedQuote.
 */
#include "data_items.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnick {
namespace {

// Every item of `text` until the end, then "<end>" or "<unterminated>".
std::vector<std::string> Items(std::string_view text) {
  DataItemReader reader(text);
  std::vector<std::string> items;
  std::string item;
  while (!reader.AtEnd()) {
    if (reader.ReadDataItem(item) == DataItemReader::Status::UnterminatedQuote) {
      items.push_back("<unterminated>");
      return items;
    }
    items.push_back(item);
  }
  // Once the input is used up, a further read reports AtEnd rather than yielding another item.
  EXPECT_EQ(reader.ReadDataItem(item), DataItemReader::Status::AtEnd);
  return items;
}

using Strings = std::vector<std::string>;

TEST(DataItems, Table) {
  // A comma at the very end adds no item, but ",," between items adds an empty one. Text after a
  // closing quote up to the separator is dropped, blanks alone give one empty item, and empty
  // input gives none.
  const std::pair<std::string_view, Strings> cases[] = {
      {"ZB\r\n\r\n\"CL\"\r\n", {"ZB", "", "CL"}},
      {"ZB\r\nCL", {"ZB", "CL"}},
      {"ZB\rCL\r", {"ZB", "CL"}},
      {"  ZB  \r\n", {"ZB"}},
      {"ZB,CL,,US\r\n", {"ZB", "CL", "", "US"}},
      {"ZB,", {"ZB"}},
      {"\" Z,B \"\r\n", {" Z,B "}},
      {"\"a\r\nb\"\r\n", {"a\r\nb"}},
      {"\"ZB\"xx,CL\r\n", {"ZB", "CL"}},
      {"\"ZB\"  \r\nCL", {"ZB", "CL"}},
      {"Z\tB \r\n", {"Z\tB"}},
      {"ZB\nCL\r\n", {"ZB", "CL"}},
      {"ZB\nCL\n", {"ZB", "CL"}},
      {"ZB\n\nCL\rUS\r\n", {"ZB", "", "CL", "US"}},
      {"\"ZB\"\nCL", {"ZB", "CL"}},
      {"   ", {""}},
      {"", {}},
      {"\"ZB", {"<unterminated>"}},
      {"ZB\r\n\"CL", {"ZB", "<unterminated>"}},
      {"08202000.txt\r\n", {"08202000.txt"}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(Items(text), items) << '"' << text << '"';
}

}  // namespace
}  // namespace varnick
