/*
 * Tests that OtherCaseRows is fed a transit file's bytes through Watch, in pieces and then an
 * empty piece, and then reports for each symbol the first row key that equals it except for case;
 * an exact-case match or a symbol with no row gives an empty string.
 */
#include "other_case_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnick {
namespace {

// The bytes of a transit file handed over in pieces of `size`, as a reader
// hands them over, then the end.
OtherCaseRows Watched(const std::vector<std::string>& symbols, const std::string& bytes, std::size_t size) {
  OtherCaseRows rows(symbols);
  for (std::size_t at = 0; at < bytes.size(); at += size) rows.Watch(std::string_view(bytes).substr(at, size));
  // The empty piece marks the end of the bytes, so a last row with no line end is still seen.
  rows.Watch({});
  return rows;
}

TEST(OtherCaseRows, NamesTheFirstRowKeyThatDiffersOnlyInCase) {
  const std::vector<std::string> symbols{"ZB", "cl", "ED", "QQQQQ"};
  const struct {
    const char* what;
    std::string bytes;
    std::string zb, cl, ed;
  } cases[] = {
      {"rows of the exact case are no others", "ZB   105\r\ncl   31\r\nED   9\r\n", "", "", ""},
      {"rows of other case, any line ends", "zb   105\rCL   31\nZb   1\r\n", "zb", "CL", ""},
      {"the first row after a byte-order mark", "\xEF\xBB\xBFzB   105\r\n", "zB", "", ""},
      {"the key is the first four columns, trailing blanks aside", "Ed 1 99\r\neD  1\r\n", "", "", "eD"},
      {"a key longer than the symbol is another", "ZBX  1\r\nzbx  1\r\nzb", "zb", "", ""},
      {"no line end after the last row", "CL   31", "", "CL", ""},
  };
  for (const auto& c : cases) {
    // Pieces of 1 and 3 bytes split keys, line ends and the byte-order mark across Watch calls,
    // while the whole length gives them in one call; each split must give the same answer.
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, c.bytes.size()}) {
      const OtherCaseRows rows = Watched(symbols, c.bytes, size);
      EXPECT_EQ(rows.Of("ZB"), c.zb) << c.what << ", pieces of " << size;
      EXPECT_EQ(rows.Of("cl"), c.cl) << c.what << ", pieces of " << size;
      EXPECT_EQ(rows.Of("ED"), c.ed) << c.what << ", pieces of " << size;
      // No case has a row for QQQQQ.
      EXPECT_EQ(rows.Of("QQQQQ"), "") << c.what;
    }
  }
}

}  // namespace
}  // namespace varnick
