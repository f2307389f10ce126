// The day check and the catch-up go by the last merge that added lines: a
// merge that added none (no symbols, or no row matched) blocks no day.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/day_order.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

// A merge of the day, with the symbol file holding `symbols`.
struct Merged {
  const char* day;
  const char* symbols;
};

// A Dorvane folder with a history of ZB merged up to 08182000.txt, and a
// day's file for 19 to 22 August, each with a row of ZB.
class Days {
 public:
  Days() {
    WriteFile(where.LastUpdateFile(), "08182000.txt\r\n");
    WriteFile(DataFilePath(where, "ZB"), "history\r\n");
    for (const char* day : {"08192000", "08202000", "08212000", "08222000"}) {
      WriteFile(Transit(day), TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n");
    }
  }

  std::string Transit(const std::string& day) const { return (quotes / (day + ".txt")).string(); }

  void Merge(const std::vector<Merged>& merges) const {
    for (const Merged& merge : merges) {
      WriteFile(where.SymbolFile(), merge.symbols);
      const std::string path = Transit(merge.day);
      const UpdateResult result = RunUpdate(EngineContext{where}, path, DeriveDateStamp(path), nullptr);
      ASSERT_TRUE(result.ok()) << result.cause;
    }
  }
  UpdateResult MergeChecked(const std::string& day, const UpdateOptions& options = {}) const {
    WriteFile(where.SymbolFile(), "ZB\r\n");
    const std::string path = Transit(day);
    return RunUpdate(EngineContext{where}, path, DeriveDateStamp(path), nullptr, options);
  }
  std::string History() const { return ReadFile(DataFilePath(where, "ZB")); }

  std::vector<std::string> Planned() const {
    std::vector<std::string> names;
    for (const fs::path& file : PlanCatchUp(EngineContext{where}, quotes).files) {
      names.push_back(file.filename().string());
    }
    return names;
  }

  TempFolder temp;
  Locations where{temp.path()};
  fs::path quotes = temp.path() / "quotes";
};

using Change = std::function<void(const Locations&)>;
const Change kAsLeft = nullptr;
void RemoveUndoRecord(const Locations& where) { fs::remove(where.DorvaneFolder() / "lastupd.und"); }
void DamageUndoRecord(const Locations& where) { WriteFile(where.DorvaneFolder() / "lastupd.und", "junk\n"); }
void RewriteLastUpdate(const Locations& where) { WriteFile(where.LastUpdateFile(), "08212000.TXT\r\n"); }
void RemoveLastUpdate(const Locations& where) { fs::remove(where.LastUpdateFile()); }

Outcome OutcomeOf(Sequence sequence) {
  switch (sequence) {
    case Sequence::Next: return Outcome::Completed;
    case Sequence::SameDay: return Outcome::AlreadyMerged;
    case Sequence::Older: return Outcome::OlderThanLast;
  }
  return Outcome::Completed;
}

// The window's question (CheckSequence) and the merge's own check under
// the lock (varnick-merge's refusal) agree in every case, and a merge
// agreed to for what the window named goes ahead.
TEST(DayCheckTest, AMergeThatAddedNoLineBlocksNoDay) {
  struct Case {
    const char* what;
    Change before;  // done before the merges
    std::vector<Merged> merges;
    Change after;     // done to what the merges left
    const char* day;  // the day then checked
    Sequence sequence;
    const char* lastMerged;
  };
  const Case cases[] = {
      {"lines added", kAsLeft, {{"08212000", "ZB\r\n"}}, kAsLeft, "08212000", Sequence::SameDay, "08212000.txt"},
      {"no symbols", kAsLeft, {{"08212000", ""}}, kAsLeft, "08212000", Sequence::Next, "08182000.txt"},
      {"no row matched", kAsLeft, {{"08212000", "XX\r\n"}}, kAsLeft, "08212000", Sequence::Next, "08182000.txt"},
      {"the day before stands", kAsLeft, {{"08202000", "ZB"}, {"08212000", ""}}, kAsLeft, "08202000",
       Sequence::SameDay, "08202000.txt"},
      {"older than the day before", kAsLeft, {{"08202000", "ZB"}, {"08212000", ""}}, kAsLeft, "08192000",
       Sequence::Older, "08202000.txt"},
      {"after the day before", kAsLeft, {{"08192000", "ZB"}, {"08212000", ""}}, kAsLeft, "08202000", Sequence::Next,
       "08192000.txt"},
      {"no undo record", kAsLeft, {{"08212000", ""}}, RemoveUndoRecord, "08212000", Sequence::SameDay,
       "08212000.txt"},
      {"a damaged undo record", kAsLeft, {{"08212000", ""}}, DamageUndoRecord, "08212000", Sequence::SameDay,
       "08212000.txt"},
      {"a last-update file the record did not write", kAsLeft, {{"08212000", ""}}, RewriteLastUpdate, "08212000",
       Sequence::SameDay, "08212000.TXT"},
      {"nothing merged before", RemoveLastUpdate, {{"08212000", ""}}, kAsLeft, "08212000", Sequence::Next, ""},
      // Whether the first of two merges of one day added lines is not known.
      {"twice without lines", kAsLeft, {{"08212000", ""}, {"08212000", ""}}, kAsLeft, "08212000",
       Sequence::SameDay, "08212000.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Days days;
    if (c.before) c.before(days.where);
    days.Merge(c.merges);
    if (c.after) c.after(days.where);

    const SequenceCheck check = CheckSequence(EngineContext{days.where}, c.day);
    EXPECT_EQ(check.sequence, c.sequence);
    EXPECT_EQ(check.lastMerged, c.lastMerged);

    const std::string history = days.History();
    const UpdateResult merged = days.MergeChecked(c.day);
    EXPECT_EQ(merged.outcome, OutcomeOf(c.sequence)) << merged.cause;
    if (merged.ok()) {
      EXPECT_GT(days.History().size(), history.size());
      continue;
    }
    EXPECT_EQ(merged.lastMerged, c.lastMerged);
    EXPECT_EQ(days.History(), history);
    const UpdateResult agreed = days.MergeChecked(c.day, UpdateOptions{true, check.lastMerged});
    EXPECT_TRUE(agreed.ok()) << agreed.cause;
  }
}

// A catch-up takes again a day whose merge added no line.
TEST(DayCheckTest, ACatchUpTakesADayWhoseMergeAddedNoLine) {
  struct Case {
    const char* what;
    Change before;
    std::vector<Merged> merges;
    Change after;
    std::vector<std::string> planned;
  };
  const Case cases[] = {
      {"lines added", kAsLeft, {{"08212000", "ZB"}}, kAsLeft, {"08222000.txt"}},
      {"no symbols", kAsLeft, {{"08212000", ""}}, kAsLeft, {"08192000.txt", "08202000.txt", "08212000.txt",
                                                            "08222000.txt"}},
      {"the day before stands", kAsLeft, {{"08202000", "ZB"}, {"08212000", "XX"}}, kAsLeft,
       {"08212000.txt", "08222000.txt"}},
      {"no undo record", kAsLeft, {{"08212000", ""}}, RemoveUndoRecord, {"08222000.txt"}},
      {"a damaged undo record", kAsLeft, {{"08212000", ""}}, DamageUndoRecord, {"08222000.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Days days;
    if (c.before) c.before(days.where);
    days.Merge(c.merges);
    if (c.after) c.after(days.where);
    EXPECT_EQ(days.Planned(), c.planned);
  }

  // Nothing merged before a merge that added nothing: as without a
  // last-update file, and the history already there says so.
  const Days days;
  RemoveLastUpdate(days.where);
  days.Merge({{"08212000", ""}});
  const CatchUpPlan refused = PlanCatchUp(EngineContext{days.where}, days.quotes);
  EXPECT_EQ(refused.status, CatchUpPlan::Status::NoStartingPoint);
  EXPECT_NE(refused.cause.find("names only a merge that added no line"), std::string::npos) << refused.cause;
}

}  // namespace
}  // namespace varnick
