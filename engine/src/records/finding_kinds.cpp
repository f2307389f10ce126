// Each kind of finding: its name in the output, its severity, and whether
// --repair mends it. One table, read by the checker, the repair, the output
// forms and the manual's test.
#include <array>

#include "varnick/finding.h"

namespace varnick {
namespace {

struct KindEntry {
  std::string_view name;
  Severity severity;
  bool repaired = false;  // --repair mends it
};

// In the order of FindingKind.
constexpr std::array<KindEntry, 19> kKinds{{
    {"not-a-record", Severity::Error},
    {"blank-line", Severity::Error, true},
    {"no-final-line-end", Severity::Error, true},
    {"out-of-order", Severity::Error, true},
    {"duplicate-day", Severity::Error, true},
    {"high-below-low", Severity::Error},
    {"zero-price", Severity::Error},
    {"negative-volume", Severity::Error},
    {"negative-open-interest", Severity::Error},
    {"after-last-merged", Severity::Error},
    {"missed-day", Severity::Error, true},
    {"differs-from-transit", Severity::Error},
    {"unreadable", Severity::Error},
    {"check-stopped", Severity::Error},
    {"outside-range", Severity::Warning},
    {"negative-price", Severity::Warning},
    {"jump", Severity::Warning},
    {"no-history", Severity::Note},
    {"not-listed", Severity::Note},
}};
static_assert(kKinds.size() == static_cast<std::size_t>(FindingKind::NotListed) + 1);

const KindEntry& EntryOf(FindingKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

Severity SeverityOf(FindingKind kind) { return EntryOf(kind).severity; }

std::string_view KindName(FindingKind kind) { return EntryOf(kind).name; }

bool RepairMends(FindingKind kind) { return EntryOf(kind).repaired; }

}  // namespace varnick
