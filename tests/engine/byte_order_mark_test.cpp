#include "byte_order_mark.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varnick {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kRefused = "it is saved as UTF-16 (\"Unicode\") text: save it as plain text (ANSI or UTF-8)";

TEST(ByteOrderMark, Table) {
  const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
      {"", 0},
      {"ZB\r\n", 0},
      {"\xEF\xBB\xBFZB\r\n", 3},
      {"\xEF\xBB\xBF", 3},
      {"\xEF\xBB\xBF\xEF\xBB\xBFZB", 3},  // only the first is a mark; a second is text
      {"\xEF\xBBZB", 0},                  // cut short: text as it is
      {"\xBB\xBFZB", 0},
      {"ZB\xEF\xBB\xBF", 0},
      {"\xFF\xFEZ\0B\0"sv, std::nullopt},  // UTF-16, little end first
      {"\xFE\xFF\0Z\0B"sv, std::nullopt},  // big end first
      {"\xFF\xFE", std::nullopt},
      {"\xFF", 0},
      {"\xFE", 0},
      {"\xFF\xFF", 0},
      {"\xFE\xFE", 0},
  };
  for (const auto& [start, skip] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(start)));
    const Result<std::size_t> mark = ByteOrderMarkLength(start);
    if (skip) {
      ASSERT_TRUE(mark.ok()) << mark.error().cause;
      EXPECT_EQ(*mark, *skip);
    } else {
      ASSERT_FALSE(mark.ok());
      EXPECT_EQ(mark.error().cause, kRefused);
    }
  }
}

}  // namespace
}  // namespace varnick
