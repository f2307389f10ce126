#include <gtest/gtest.h>

#include <string>

#include "history_report.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

using namespace std::string_view_literals;

// The detail's value in a finding's JSON line.
std::string JsonOf(std::string_view text) {
  const Finding finding{"f", 0, "", Severity::Error, FindingKind::NotARecord, std::string(text)};
  const std::string json = FindingJson(finding);
  const std::string_view key = "\"detail\":";
  const std::size_t at = json.find(key) + key.size();
  return json.substr(at, json.size() - at - 1);
}

struct ShownCase {
  std::string_view text;
  std::string_view terminal;  // and the window, which shows what the terminal does
  std::string_view json;
  std::string_view page;
};

// One rule, each output in its own form: C0, DEL and C1 controls and bytes
// that are not UTF-8 are escaped; everything else is shown as it is.
TEST(PrintableText, ControlCharactersAndBytesThatAreNotUtf8AreEscapedEverywhere) {
  const ShownCase cases[] = {
      {"", "", R"("")", ""},
      {"ZB", "ZB", R"("ZB")", "ZB"},
      {"C:\\quotes\\08202000.txt", "C:\\quotes\\08202000.txt", R"("C:\\quotes\\08202000.txt")",
       "C:\\quotes\\08202000.txt"},
      // C0 and DEL
      {"\x1b[31mZB\x07", "\\x1b[31mZB\\x07", R"("\u001b[31mZB\u0007")", "\\x1b[31mZB\\x07"},
      {"ZB\nUpdate completed", "ZB\\x0aUpdate completed", R"("ZB\nUpdate completed")", "ZB\\x0aUpdate completed"},
      {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c", R"("a\r\nb\tc")", "a\\x0d\\x0ab\\x09c"},
      {"\0\x01\x1f\x20\x7e\x7f"sv, "\\x00\\x01\\x1f ~\\x7f", R"("\u0000\u0001\u001f ~\u007f")",
       "\\x00\\x01\\x1f ~\\x7f"},
      // C1 in UTF-8: a CSI that steers a terminal, a NEL that forges a line,
      // the first and the last of them; U+00A0 just after them is shown
      {"\xc2\x9b" "31mZB", "\\xc2\\x9b" "31mZB", R"("\u009b31mZB")", "\\xc2\\x9b" "31mZB"},
      {"ZB\xc2\x85Update completed", "ZB\\xc2\\x85Update completed", R"("ZB\u0085Update completed")",
       "ZB\\xc2\\x85Update completed"},
      {"\xc2\x80|\xc2\x9f|\xc2\xa0", "\\xc2\\x80|\\xc2\\x9f|\xc2\xa0", "\"\\u0080|\\u009f|\xc2\xa0\"",
       "\\xc2\\x80|\\xc2\\x9f|\xc2\xa0"},
      // valid UTF-8 as it is
      {"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88",
       "\"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88\"", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88"},
      // not UTF-8: a lone 8-bit CSI, Latin-1, a sequence cut short, an
      // overlong form, a surrogate, past U+10FFFF
      {"\x9b" "31m", "\\x9b" "31m", R"("\u009b31m")", "&#x9B;31m"},
      {"caf\xe9", "caf\\xe9", R"("caf\u00e9")", "caf&#xE9;"},
      {"a\xc2", "a\\xc2", R"("a\u00c2")", "a&#xC2;"},
      {"\xc0\x80", "\\xc0\\x80", R"("\u00c0\u0080")", "&#xC0;&#x80;"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", R"("\u00ed\u00a0\u0080")", "&#xED;&#xA0;&#x80;"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", R"("\u00f4\u0090\u0080\u0080")", "&#xF4;&#x90;&#x80;&#x80;"},
  };
  for (const auto& [text, terminal, json, page] : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(PrintableText(text), terminal);
    EXPECT_EQ(JsonOf(text), json);
    EXPECT_EQ(HtmlText(text), page);
  }
}

}  // namespace
}  // namespace varnick
