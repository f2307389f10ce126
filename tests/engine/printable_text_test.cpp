#include <gtest/gtest.h>

#include <string>

#include "varnick/engine.h"

namespace varnick {
namespace {

using namespace std::string_view_literals;

TEST(PrintableText, ControlBytesAreWrittenAsHexAndEverythingElseStays) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"ZB", "ZB"},
      {"\x1b[31mZB\x07", "\\x1b[31mZB\\x07"},
      {"ZB\nUpdate completed", "ZB\\x0aUpdate completed"},
      {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {"\0\x01\x1f\x20\x7e\x7f\x80"sv, "\\x00\\x01\\x1f ~\\x7f\x80"},
      {"C:\\quotes\\08202000.txt", "C:\\quotes\\08202000.txt"},  // backslashes as they are
      {"Z\xc3\xbcrich \xff", "Z\xc3\xbcrich \xff"},              // UTF-8 and stray high bytes too
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace varnick
