// Links in a Dorvane folder, planted or set up by the user, with and without
// a planted journal or undo record. Varnick's own files are never links; a
// data file may lead only to a file inside the data folder. Whatever is
// planted, no file outside the Dorvane folder is ever cut, removed,
// re-moded or written, and a refused run changes nothing at all.
#include <gtest/gtest.h>

#include <functional>

#include "hostile_folder.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

#ifndef _WIN32  // links as POSIX has them; Windows checks its reparse points

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

using testing::Field;
using testing::kZbRecord;

const std::string kLinkCause = ": it is a link, and Varnick follows no link in place of its own files";
const std::string kOutsideCause = ": it is a link that leads out of its folder";

class LinkRulesTest : public testing::HostileFolderTest {
 public:
  fs::path Own(const char* name) const { return where_.DorvaneFolder() / name; }
  fs::path Zb() const { return DataFilePath(where_, "ZB"); }
  void Link(const fs::path& target, const fs::path& link) {
    fs::remove(link);
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }
  // A journal (or undo record) of a merge of 08202000.txt with these file lines.
  std::string Journal(const std::string& files, int count, const std::string& lastUpdateAfter = "") const {
    return "Varnick merge journal 3\ntransit " + Field("08202000.txt") + "\nlast-update " + Field("lastupd.txt") +
           "\nbefore " + Field("08192000.txt\r\n") + "\nafter " + Field(lastUpdateAfter) + "\n" + files + "end " +
           std::to_string(count) + "\n";
  }
};

// What each kind of command is asked to do in a planted folder.
enum class Command { Merge, Undo, Start };

struct Refusal {
  const char* name;
  std::function<void(LinkRulesTest&)> plant;
  Command command;
  std::function<std::string(LinkRulesTest&)> cause;
};

TEST_F(LinkRulesTest, LinksLeadingWritesOutOfTheFolderAreRefusedBeforeAnythingChanges) {
  using T = LinkRulesTest;
  const Refusal cases[] = {
      {"a data file linked outside", [](T& t) { t.Link(t.victims_ / "a", t.Zb()); }, Command::Merge,
       [](T& t) { return "cannot open " + t.Zb().string() + kOutsideCause; }},
      {"a data file linked up and out", [](T& t) { t.Link("../../../victims/a", t.Zb()); }, Command::Merge,
       [](T& t) { return "cannot open " + t.Zb().string() + kOutsideCause; }},
      {"the last-update file linked to a data file", [](T& t) { t.Link("Datafile/ZB.txt", t.Own("lastupd.txt")); },
       Command::Merge, [](T& t) { return "cannot use " + t.Own("lastupd.txt").string() + kLinkCause; }},
      {"the last-update file linked to the symbol file", [](T& t) { t.Link("DVSYMBOL.TXT", t.Own("lastupd.txt")); },
       Command::Merge, [](T& t) { return "cannot use " + t.Own("lastupd.txt").string() + kLinkCause; }},
      {"the replacement's temporary file linked outside", [](T& t) { t.Link(t.victims_ / "b", t.Own(".lastupd.new")); },
       Command::Merge, [](T& t) { return "cannot use " + t.Own(".lastupd.new").string() + kLinkCause; }},
      {"a journal linked outside", [](T& t) { t.Link(t.victims_ / "c", t.Own("lastupd.jnl")); }, Command::Start,
       [](T& t) { return "cannot use " + t.Own("lastupd.jnl").string() + kLinkCause; }},
      {"an undo record linked outside", [](T& t) { t.Link(t.victims_ / "c", t.Own("lastupd.und")); }, Command::Undo,
       [](T& t) { return "cannot use " + t.Own("lastupd.und").string() + kLinkCause; }},
      {"a planted journal cutting a data file linked outside",
       [](T& t) {
         t.Link(t.victims_ / "a", t.Zb());
         WriteFile(t.Own("lastupd.jnl"), t.Journal("grown 3 3 0000000000000000 " + Field("Datafile/ZB.txt") + "\n", 1));
       },
       Command::Start,
       [](T& t) {
         return "cannot roll back the interrupted merge recorded in " + t.Own("lastupd.jnl").string() +
                ": cannot restore " + t.Zb().string() + kOutsideCause;
       }},
      {"a planted journal removing a data file that is a link",
       [](T& t) {
         t.Link(t.victims_ / "b", t.Zb());
         WriteFile(t.Own("lastupd.jnl"), t.Journal("created 0 0000000000000000 " + Field("Datafile/ZB.txt") + "\n", 1));
       },
       Command::Start,
       [](T& t) {
         return "cannot roll back the interrupted merge recorded in " + t.Own("lastupd.jnl").string() + ": " +
                t.Zb().string() + " is a link, which no merge creates";
       }},
      {"a planted journal with a link beside a cut it may make",
       [](T& t) {
         WriteFile(DataFilePath(t.where_, "CL"), "cl history\r\n");
         t.Link(t.victims_ / "a", t.Zb());
         WriteFile(t.Own("lastupd.jnl"), t.Journal("grown 3 3 0000000000000000 " + Field("Datafile/CL.txt") +
                                                       "\ngrown 3 3 0000000000000000 " + Field("Datafile/ZB.txt") + "\n",
                                                   2));
       },
       Command::Merge,
       [](T& t) {
         return "cannot roll back the interrupted merge recorded in " + t.Own("lastupd.jnl").string() +
                ": cannot restore " + t.Zb().string() + kOutsideCause;
       }},
      {"a planted undo record cutting a data file linked outside",
       [](T& t) {
         t.Link(t.victims_ / "a", t.Zb());
         WriteFile(t.Own("lastupd.und"), t.Journal("grown 3 9 0000000000000000 " + Field("Datafile/ZB.txt") + "\n", 1,
                                                   "08192000.txt\r\n"));
       },
       Command::Undo, [](T& t) { return "cannot read " + t.Zb().string() + kOutsideCause; }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = Snapshot(temp_.path());
    c.plant(*this);
    const auto before = Snapshot(temp_.path());
    std::string cause;
    switch (c.command) {
      case Command::Merge: {
        const UpdateResult result = Merge();
        EXPECT_EQ(result.Message(), kUpdateFileNotFound);
        cause = result.cause;
        break;
      }
      case Command::Undo: {
        const UndoResult result = UndoLastMerge(EngineContext{where_});
        EXPECT_NE(result.outcome, UndoOutcome::Completed);
        cause = result.cause;
        break;
      }
      case Command::Start: cause = testing::CauseOf(RecoverInterruptedRun(EngineContext{where_})); break;
    }
    EXPECT_EQ(cause, c.cause(*this));
    EXPECT_EQ(Snapshot(temp_.path()), before);
    testing::RestoreSnapshot(temp_.path(), fresh);
  }
}

// A journal names its data folder without regard to case; the entry is
// taken in the data folder the session holds open, never in a folder that
// only differs from it in case and leads elsewhere.
TEST_F(LinkRulesTest, AJournalEntryInAFolderOfOtherCaseReachesOnlyTheDataFolder) {
  Link(victims_, where_.DorvaneFolder() / "DATAFILE");
  WriteFile(Own("lastupd.jnl"), Journal("created 0 0000000000000000 " + Field("DATAFILE/a") + "\n", 1));
  const auto victims = Snapshot(victims_);
  const UpdateResult result = Merge();
  EXPECT_EQ(result.notice, "rolled back an interrupted merge of 08202000.txt: merge it again");
  ExpectMergedOnce(result);
  EXPECT_EQ(Snapshot(victims_), victims);
}

// What the user may set up keeps working: the Dorvane folder and the data
// folder as links, and data files linked to files inside the data folder,
// relatively or absolutely. The merge appends to the file linked to.
TEST_F(LinkRulesTest, LinkedFoldersAndDataFilesLinkedInsideStillMerge) {
  const fs::path real = temp_.path() / "elsewhere" / "Dorvane";
  fs::create_directories(real.parent_path());
  fs::rename(where_.DorvaneFolder(), real);
  fs::create_symlink(real, where_.DorvaneFolder());
  const fs::path data = temp_.path() / "elsewhere" / "data";
  fs::rename(real / "Datafile", data);
  fs::create_symlink(data, real / "Datafile");
  WriteFile(data / "contracts" / "zb-2000.txt", "history\r\n");
  fs::remove(data / "ZB.txt");
  fs::create_symlink(data / "contracts" / "zb-2000.txt", data / "ZB.txt");
  WriteFile(data / "CL.txt", "cl history\r\n");
  fs::create_symlink("CL.txt", data / "US.txt");
  WriteFile(where_.SymbolFile(), "ZB\r\nUS\r\n");
  WriteFile(transit_, TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n" +
                          TransitRow("US", "1", "2", "3", "4", "5", "6") + "\r\n");

  const UpdateResult result = RunUpdate(EngineContext{where_}, transit_.string(), "08202000", nullptr);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(ReadFile(data / "contracts" / "zb-2000.txt"), "history\r\n" + kZbRecord);
  EXPECT_EQ(ReadFile(data / "CL.txt"), "cl history\r\n08/20/2000,1,2,3,4,5,6\r\n");
  EXPECT_TRUE(fs::is_symlink(data / "ZB.txt"));
  EXPECT_EQ(ReadFile(real / "lastupd.txt"), "08202000.txt\r\n");

  // And it can be undone, through the same links.
  const UndoResult undone = UndoLastMerge(EngineContext{where_});
  ASSERT_EQ(undone.outcome, UndoOutcome::Completed) << undone.cause;
  EXPECT_EQ(ReadFile(data / "contracts" / "zb-2000.txt"), "history\r\n");
  EXPECT_EQ(ReadFile(data / "CL.txt"), "cl history\r\n");
}

#endif

}  // namespace
}  // namespace varnick
