// Rolling back what a journal left behind: every file it names put back,
// a journal cut off while it was written removed, and a journal that can't
// be applied refused with nothing changed.
#include <gtest/gtest.h>

#include <functional>

#include "journal.h"
#include "merge_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() { transit_ = testing::WriteMergeFixture(where_); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  fs::path journal_ = where_.DorvaneFolder() / "lastupd.jnl";
};

TEST_F(RecoveryTest, RollsBackWhatTheJournalNamesAndRestoresTheLastUpdateFile) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, fs::file_size(DataFilePath(where_, "ZB")), 0, {}},
                   {"Datafile/US.txt", true, 0, 0, {}},
                   {"Datafile/ED.txt", true, 0, 0, {}}};  // never created
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(DataFilePath(where_, "ZB"), ReadFile(DataFilePath(where_, "ZB")) + "08/20/2000,1,2,3,4,5");  // torn
  WriteFile(DataFilePath(where_, "US"), "08/20/2000,1,2,3,4,5,6\r\n");
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  WriteFile(where_.DorvaneFolder() / ".lastupd.new", "0820");

  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

TEST_F(RecoveryTest, ALastUpdateFileThatDidNotExistIsRemoved) {
  fs::remove(where_.LastUpdateFile());
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = "lastupd.txt";
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

// A journal cut off while it was written, before any file was touched, is
// removed, and nothing else changes.
TEST_F(RecoveryTest, AnUnfinishedJournalIsRemoved) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.transit = "08202000.txt";
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};  // applied, it would empty ZB.txt
  const std::string text = EncodeJournal(journal);
  for (const std::string& unfinished : {text.substr(0, text.size() - 2), text.substr(0, 9) + std::string(9, '\0')}) {
    WriteFile(journal_, unfinished);
    const auto notice = RecoverInterruptedRun(EngineContext{where_});
    ASSERT_TRUE(testing::Succeeds(notice));
    EXPECT_EQ(*notice, "an interrupted merge had changed nothing: merge it again");
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

// A journal that can't be read or applied stops every run, and changes
// nothing, until someone looks at it.
TEST_F(RecoveryTest, AJournalThatCannotBeAppliedFailsTheRunAndChangesNothing) {
  Journal shorter;
  shorter.lastUpdate = "lastupd.txt";
  shorter.files = {{"Datafile/ZB.txt", false, 1000000, 0, {}}};
  Journal missing;
  missing.lastUpdate = "lastupd.txt";
  missing.files = {{"Datafile/GONE.txt", false, 0, 0, {}}, {"Datafile/ZB.txt", false, 0, 0, {}}};
  const struct {
    std::string journal;
    std::string problem;
  } cases[] = {
      {"Not a merge journal\n", "it is not a merge journal of this version"},
      {EncodeJournal(shorter) + "x", "it is damaged or incomplete"},
      {EncodeJournal(shorter), DataFilePath(where_, "ZB").string() + " is shorter than before the merge"},
      {EncodeJournal(missing), DataFilePath(where_, "GONE").string() + " is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    WriteFile(journal_, c.journal);
    const auto before = Snapshot(where_.DorvaneFolder());
    const UpdateResult result = RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr);
    EXPECT_EQ(result.Message(), "Update file not found!");
    EXPECT_EQ(result.cause,
              "cannot roll back the interrupted merge recorded in " + journal_.string() + ": " + c.problem);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

TEST_F(RecoveryTest, AJournalThatIsAFolderCannotBeRead) {
  fs::create_directory(journal_);
  EXPECT_EQ(testing::CauseOf(RecoverInterruptedRun(EngineContext{where_})),
            "cannot roll back the interrupted merge recorded in " + journal_.string() +
                ": cannot read it: Is a directory");
}

TEST_F(RecoveryTest, NothingToDoWithoutAJournalOrEvenADorvaneFolder) {
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{Locations{temp_.path() / "nowhere"}})));
}

// The field `bytes` of a journal's text with a length that runs past the
// end of the file, every line (the end line too) still there.
std::string Overrun(std::string text, std::string_view bytes) {
  const std::string field = std::to_string(bytes.size()) + ":" + std::string(bytes);
  const std::size_t at = text.rfind(field);
  EXPECT_NE(at, std::string::npos) << field;
  return text.replace(at, field.size() - bytes.size() - 1, std::to_string(text.size()));
}

// The start of a journal whose writing was cut off before its end line,
// then zeros where the rest never reached the disk.
std::string CutBeforeItsEndLine(const std::string& text) {
  return text.substr(0, text.rfind("end ") - 3) + std::string(20, '\0');
}

// A journal of any kind, read by any command, that has its end line but
// does not read whole is damaged: refused with its cause and kept, every
// file as it was. Only a written journal (a merge's, a repair's) cut off
// before its end line is unfinished, and only removed: an undo journal is
// the undo record renamed whole, never cut off while written.
TEST_F(RecoveryTest, OnlyAJournalCutOffBeforeItsEndLineIsUnfinished) {
  enum class Command { Start, Merge, Undo };
  enum class Kind { Merge, Repair, UndoJournal, UndoRecord };
  const auto merge = [](const Locations& where) {
    Journal journal;
    journal.transit = "08202000.txt";
    journal.lastUpdate = "lastupd.txt";
    journal.lastUpdateBefore = ReadFile(where.LastUpdateFile());
    journal.files = {{"Datafile/ZB.txt", false, 0, 0, 0}};  // applied, it would empty ZB.txt
    return EncodeJournal(journal);
  };
  const auto repair = [](const Locations&) {
    Journal journal;
    journal.repair = true;
    journal.repaired = "ZB.txt";
    Journal::File file;
    file.path = "Datafile/ZB.txt";
    file.replaced = true;
    file.bytesBefore = "08/18/2000,1,2,3,4,5,6\r\n";  // applied, it would rewrite ZB.txt
    file.size = file.bytesBefore.size();
    journal.files = {file};
    return EncodeJournal(journal);
  };
  const auto overrunMerge = [&](const Locations& w) { return Overrun(merge(w), "Datafile/ZB.txt"); };
  const auto overrunRepair = [&](const Locations& w) { return Overrun(repair(w), "08/18/2000,1,2,3,4,5,6\r\n"); };
  // An undo record, as the merge of the fixture leaves it.
  const auto record = [](const Locations& where) {
    const std::string transit = (where.driveC / "quotes" / "08202000.txt").string();
    EXPECT_TRUE(RunUpdate(EngineContext{where}, transit, "08202000", nullptr).ok());
    const fs::path path = where.DorvaneFolder() / "lastupd.und";
    const std::string text = ReadFile(path);
    fs::remove(path);
    return text;
  };
  const auto overrunRecord = [&](const Locations& w) { return Overrun(record(w), "08202000.txt\r\n"); };
  const std::string kDamaged = ": it is damaged or incomplete";
  const struct {
    const char* name;
    Kind kind;
    std::function<std::string(const Locations&)> text;
    Command command;
    std::string notice;  // empty: refused
  } cases[] = {
      {"a merge journal whose length overruns", Kind::Merge, overrunMerge, Command::Start, ""},
      {"the same, zeros after its end line", Kind::Merge,
       [&](const Locations& w) { return overrunMerge(w) + std::string(20, '\0'); }, Command::Start, ""},
      {"the same, met by a merge", Kind::Merge, overrunMerge, Command::Merge, ""},
      {"the same, met by an undo", Kind::Merge, overrunMerge, Command::Undo, ""},
      {"a repair journal whose length overruns", Kind::Repair, overrunRepair, Command::Start, ""},
      {"the same, met by a merge", Kind::Repair, overrunRepair, Command::Merge, ""},
      {"an undo journal whose length overruns", Kind::UndoJournal, overrunRecord, Command::Start, ""},
      {"the same, met by an undo", Kind::UndoJournal, overrunRecord, Command::Undo, ""},
      {"an undo journal cut before its end line", Kind::UndoJournal,
       [&](const Locations& w) { return CutBeforeItsEndLine(record(w)); }, Command::Start, ""},
      {"an undo record whose length overruns", Kind::UndoRecord, overrunRecord, Command::Undo, ""},
      {"a merge journal cut before its end line", Kind::Merge,
       [&](const Locations& w) { return CutBeforeItsEndLine(merge(w)); }, Command::Start,
       "an interrupted merge had changed nothing: merge it again"},
      {"a repair journal cut before its end line", Kind::Repair,
       [&](const Locations& w) { return CutBeforeItsEndLine(repair(w)); }, Command::Start,
       "an interrupted repair had changed nothing: repair it again"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Locations where{temp_.path() / std::to_string(++number)};
    const std::string transit = testing::WriteMergeFixture(where);
    const std::string text = c.text(where);
    const char* names[] = {"lastupd.jnl", "lastupd.jnl", "lastupd.unj", "lastupd.und"};
    const fs::path journal = where.DorvaneFolder() / names[static_cast<int>(c.kind)];
    const auto without = Snapshot(where.driveC);
    WriteFile(journal, text);
    const auto before = Snapshot(where.driveC);

    std::string cause;
    std::string notice;
    switch (c.command) {
      case Command::Start: {
        const Result<std::string> started = RecoverInterruptedRun(EngineContext{where});
        cause = testing::CauseOf(started);
        if (started) notice = *started;
        break;
      }
      case Command::Merge: {
        const UpdateResult result = RunUpdate(EngineContext{where}, transit, "08202000", nullptr);
        EXPECT_EQ(result.Message(), c.notice.empty() ? "Update file not found!" : "Update completed");
        cause = result.cause;
        break;
      }
      case Command::Undo: {
        const UndoResult result = UndoLastMerge(EngineContext{where});
        EXPECT_EQ(result.outcome, UndoOutcome::Failed);
        cause = result.cause;
        break;
      }
    }
    if (c.notice.empty()) {
      const std::string verb = c.kind == Kind::UndoRecord ? "cannot undo the merge recorded in "
                                                          : "cannot roll back the interrupted merge recorded in ";
      EXPECT_EQ(cause, verb + journal.string() + kDamaged);
      EXPECT_EQ(Snapshot(where.driveC), before);  // the journal kept, nothing changed
    } else {
      EXPECT_EQ(cause, "");
      EXPECT_EQ(notice, c.notice);
      EXPECT_EQ(Snapshot(where.driveC), without);  // only the journal removed
    }
  }
}

// One merge at a time: while another holds the lock, its journal is a live
// one, not one left behind, and a second merge must not start.
TEST_F(RecoveryTest, WhileAnotherMergeRunsNothingIsRolledBackOrMerged) {
  Journal live;
  live.lastUpdate = "lastupd.txt";
  live.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};
  WriteFile(journal_, EncodeJournal(live));
  const auto before = testing::Snapshot(where_.DorvaneFolder());

  FileHandle lock = kNoFile;
  FileHandle folder = kNoFile;
  ASSERT_FALSE(RealFileSystem().OpenFolder(where_.DorvaneFolder(), folder));
  ASSERT_FALSE(RealFileSystem().LockIn(folder, lock));
  RealFileSystem().Close(folder);
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  const UpdateResult result = RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr);
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "another merge into " + where_.DorvaneFolder().string() + " is running");
  RealFileSystem().Close(lock);  // on Windows the lock is a file, gone once closed
  EXPECT_EQ(testing::Snapshot(where_.DorvaneFolder()), before);

  // Once it has ended (here: cut off), its journal is rolled back.
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), "");
}

}  // namespace
}  // namespace varnick
