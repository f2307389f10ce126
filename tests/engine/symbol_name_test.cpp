/*
 * Checks CheckFileName, which either accepts a symbol as a data file name or refuses it with a
 * cause that quotes the symbol. It refuses path separators, a drive colon, wildcards, quotes,
 * angle brackets, a pipe and control bytes, which the cause shows as \xNN escapes. It also refuses
 * Windows device names in any letter case, with a trailing dot, or with one of the listed trailing
 * characters after COM or LPT.
 */
#include "symbol_name.h"

#include <gtest/gtest.h>

namespace varnick {
namespace {

TEST(CheckFileName, PlainNamesPass) {
  // These only resemble refused names: an extra letter, COM0, LPT with no number, a dot-dot, a
  // space, the empty symbol, or COM followed by a byte outside the refused set.
  for (const char* symbol : {"ZB", "", "zb", "E-MI", "ES.1", "CONX", "COM0", "COM\xB4", "LPT", "..", "A B"}) {
    EXPECT_TRUE(CheckFileName(symbol).ok()) << symbol;
  }
}

TEST(CheckFileName, NamesThatCannotBeFilesEverywhereFail) {
  const std::pair<std::string_view, const char*> cases[] = {
      {"A/B", "symbol \"A/B\" cannot be a file name"},
      {"A\\B", "symbol \"A\\B\" cannot be a file name"},
      {"C:", "symbol \"C:\" cannot be a file name"},
      {"A*", "symbol \"A*\" cannot be a file name"},
      {"A?", "symbol \"A?\" cannot be a file name"},
      {"\"", "symbol \"\"\" cannot be a file name"},
      {"<>", "symbol \"<>\" cannot be a file name"},
      {"A|B", "symbol \"A|B\" cannot be a file name"},
      {std::string_view("A\0B", 3), "symbol \"A\\x00B\" cannot be a file name"},
      {"\tZB", "symbol \"\\x09ZB\" cannot be a file name"},
      {"CON", "symbol \"CON\" is the name of a Windows device"},
      {"nul", "symbol \"nul\" is the name of a Windows device"},
      {"Aux", "symbol \"Aux\" is the name of a Windows device"},
      {"PRN.", "symbol \"PRN.\" is the name of a Windows device"},
      {"COM1", "symbol \"COM1\" is the name of a Windows device"},
      {"lpt9", "symbol \"lpt9\" is the name of a Windows device"},
      {"COM\xB9", "symbol \"COM\xB9\" is the name of a Windows device"},  // COM and superscript one
      {"lpt\xB3", "symbol \"lpt\xB3\" is the name of a Windows device"},
  };
  for (const auto& [symbol, problem] : cases) {
    const Status checked = CheckFileName(symbol);
    // The case stops here, so error() is never read from a status that succeeded.
    ASSERT_FALSE(checked.ok()) << symbol;
    EXPECT_EQ(checked.error().cause, problem) << symbol;
  }
}

}  // namespace
}  // namespace varnick
