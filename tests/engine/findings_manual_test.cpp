// The manual page of varnick-merge and the code tell one table of
// findings: every kind the checker has is in the page's FINDINGS section,
// with its severity and whether --repair mends it, as the checker's own
// table gives them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "varnick/finding.h"

namespace varnick {
namespace {

// The page as troff writes it out: "\-" is a minus, "\fB" and "\fR" change
// the font.
std::string PlainText(std::string text) {
  for (const std::string_view escape : {"\\fB", "\\fR", "\\fI"}) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) text.erase(at, escape.size());
  }
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::string FindingsSection() {
  std::ifstream page(VARNICK_MANUAL_PAGE, std::ios::binary);
  std::ostringstream text;
  text << page.rdbuf();
  const std::string whole = PlainText(text.str());
  const std::size_t start = whole.find("\n.SH FINDINGS\n");
  if (start == std::string::npos) return {};
  const std::size_t end = whole.find("\n.SH ", start + 1);
  return whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Capitalised(std::string_view word) {
  std::string text(word);
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

TEST(FindingsManual, EveryKindWithItsSeverityAndWhetherRepairMendsIt) {
  const std::string section = FindingsSection();
  ASSERT_FALSE(section.empty()) << "no FINDINGS section in " << VARNICK_MANUAL_PAGE;
  for (int i = 0; i <= static_cast<int>(FindingKind::NotListed); ++i) {
    const auto kind = static_cast<FindingKind>(i);
    const std::string entry = "\n.TP\n.B " + std::string(KindName(kind)) + "\n";
    const std::size_t at = section.find(entry);
    ASSERT_NE(at, std::string::npos) << KindName(kind) << " is not a kind of the FINDINGS section";
    const std::size_t body = at + entry.size();
    const std::string first = section.substr(body, section.find('\n', body) - body);
    EXPECT_EQ(first, Capitalised(SeverityName(SeverityOf(kind))) + "; " +
                         (RepairMends(kind) ? "mended" : "not mended") + " by --repair.")
        << KindName(kind);
    EXPECT_EQ(section.find(entry, body), std::string::npos) << KindName(kind) << " is told twice";
  }
}

}  // namespace
}  // namespace varnick
