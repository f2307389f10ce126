/*
 * Checks ExpandHomeFolder. Only a leading "~" that stands alone or is followed by "/" is replaced
 * by the home folder, and a slash is never doubled ("~/q.txt" in "/" gives "/q.txt"). Any other
 * tilde, a backslash form, an empty text or an empty home leaves the text as typed, and on Windows
 * every text comes back unchanged.
 */
#include <gtest/gtest.h>

#include "varnick/engine.h"

namespace varnick {
namespace {

TEST(TypedPathTest, ALeadingTildeIsTheHomeFolder) {
  const struct {
    const char* typed;
    const char* home;
    const char* expanded;  // elsewhere than on Windows, which leaves every text as it is
  } cases[] = {
      {"~/quotes/08212000.txt", "/home/ann", "/home/ann/quotes/08212000.txt"},
      {"~", "/home/ann", "/home/ann"},
      {"~/", "/home/ann/", "/home/ann/"},
      {"~/q.txt", "/", "/q.txt"},
      {"~ann/quotes/08212000.txt", "/home/ann", "~ann/quotes/08212000.txt"},  // another user's home: not looked up
      {"~quotes.txt", "/home/ann", "~quotes.txt"},
      {"quotes/~/08212000.txt", "/home/ann", "quotes/~/08212000.txt"},
      {"/~/q.txt", "/home/ann", "/~/q.txt"},
      {"C:\\~\\q.txt", "/home/ann", "C:\\~\\q.txt"},
      {"~\\q.txt", "/home/ann", "~\\q.txt"},
      {"", "/home/ann", ""},
      {"~/q.txt", "", "~/q.txt"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(ExpandHomeFolder(c.typed, c.home), c.typed) << c.typed;
#else
    EXPECT_EQ(ExpandHomeFolder(c.typed, c.home), c.expanded) << c.typed << " in " << c.home;
#endif
  }
}

}  // namespace
}  // namespace varnick
