// A change that fails partway takes back exactly its own edits: a file
// another program changed meanwhile, or one the change never reached, is
// left as it is, and the cause names what was left. A change that can't be
// made whole (an undo with a file it can't write) changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "faulty_file_system.h"
#include "merge_fixture.h"
#include "repair_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"
#include "varnick/file_system_wrapper.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Files = std::map<std::string, std::string>;

// Another program at work in the data folder: it meddles once, just before
// the first write to the data file `name` (a cut or a write through a
// handle opened by that name).
class Meddler final : public FileSystemWrapper {
 public:
  Meddler(FileSystem& target, std::string name, std::function<void()> meddle)
      : FileSystemWrapper(target), name_(std::move(name)), meddle_(std::move(meddle)) {}

  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    const std::error_code error = FileSystemWrapper::OpenAppendIn(folder, name, out, info);
    if (!error && name == name_) watched_ = out;
    return error;
  }
  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    const std::error_code error = FileSystemWrapper::OpenNewIn(folder, name, out);
    if (!error && name == name_) watched_ = out;
    return error;
  }
  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    if (file == watched_) Meddle();
    return FileSystemWrapper::WritePieces(file, pieces);
  }
  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    if (name == name_) Meddle();
    return FileSystemWrapper::TruncateIn(folder, name, size);
  }
  std::error_code Close(FileHandle file) override {
    if (file == watched_) watched_ = kNoFile;
    return FileSystemWrapper::Close(file);
  }

 private:
  void Meddle() {
    if (meddle_) std::exchange(meddle_, nullptr)();
  }
  std::string name_;
  std::function<void()> meddle_;
  FileHandle watched_ = kNoFile;
};

const std::string kOther = "08/25/2000,1,1,1,1,1,1\r\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OwnEditsTest : public ::testing::Test {
 protected:
  Files Now() const { return Snapshot(where_.DorvaneFolder()); }
  fs::path Data(const std::string& name) const { return where_.DataFolder() / name; }

  TempFolder temp_;
  Locations where_{temp_.path()};
};

// A repair rewrites ZB.txt, then cl.txt; the rewrite of cl.txt fails.
TEST_F(OwnEditsTest, AFailedRepairTakesBackOnlyWhatItRewrote) {
  const struct {
    const char* name;
    std::string meddledWith;  // before the repair's write of this file
    std::string changed;      // this file gets another program's line
    bool failCl;              // the rewrite of cl.txt fails on its own
    std::string zb;           // what ZB.txt holds after, when not as before
    bool leftChanged;
    std::string cause;        // part of it
  } cases[] = {
      {"cl.txt changed while ZB.txt is rewritten", "ZB.txt", "cl.txt", false, "", false,
       "cl.txt: another program changed it"},
      {"ZB.txt changed after it was rewritten, then the rewrite of cl.txt fails", "cl.txt", "ZB.txt", true,
       testing::RepairedZb() + kOther, true, "ZB.txt was changed by another program meanwhile, so it was left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(where_.DorvaneFolder());
    testing::WriteRepairFixture(where_);
    const Files before = Now();
    FaultyFileSystem faulty(testing::Fault{Op::Write, "Datafile/" + std::string(c.failCl ? "cl.txt" : "none")});
    Meddler other(faulty, c.meddledWith, [&] { WriteFile(Data(c.changed), ReadFile(Data(c.changed)) + kOther); });

    const RepairResult result = RepairHistory(EngineContext{where_, other}, {});

    EXPECT_EQ(result.outcome, RepairOutcome::Failed);
    EXPECT_TRUE(Has(result.cause, c.cause)) << result.cause;
    EXPECT_EQ(result.leftChanged, c.leftChanged) << result.cause;
    Files expected = before;
    expected["Datafile/" + c.changed] += kOther;
    if (!c.zb.empty()) expected["Datafile/ZB.txt"] = c.zb;
    EXPECT_EQ(Now(), expected);  // no journal left, the undo record as it was
  }
}

// A merge appends to ZB.txt and cl.txt and creates US.txt and ED.txt, in
// that order; the write to US.txt fails.
TEST_F(OwnEditsTest, AFailedMergeTakesBackOnlyWhatItWrote) {
  const std::string zbMerged = "08/19/2000,1,2,3,4,5,6\r\n08/20/2000,100.5,100.0312,100.25,100.9688,1520,30211\r\n"
                               "08/20/2000,101.5,101.0312,101.25,101.9688,1520,30211\r\n"
                               "08/20/2000,102.5,102.0312,102.25,102.9688,1520,30211\r\n";
  const struct {
    const char* name;
    const char* file;   // another program writes kOther to it, before the merge writes US.txt
    bool appends;       // after what it holds; otherwise it creates the file
    std::map<std::string, std::string> changed;  // by the other program, and left so
    std::string cause;
  } cases[] = {
      {"another program creates a history the merge has yet to create",
       "ED.txt", false, {{"Datafile/ED.txt", kOther}}, ""},
      {"another program appends to a history the merge has appended to",
       "ZB.txt", true, {{"Datafile/ZB.txt", zbMerged + kOther}},
       "ZB.txt was changed by another program meanwhile, so it was left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(where_.DorvaneFolder());
    const std::string transit = testing::WriteMergeFixture(where_);
    const Files before = Now();
    FaultyFileSystem faulty(testing::Fault{Op::Write, "Datafile/US.txt"});
    Meddler other(faulty, "US.txt", [&] { WriteFile(Data(c.file), (c.appends ? ReadFile(Data(c.file)) : "") + kOther); });

    const UpdateResult result = RunUpdate(EngineContext{where_, other}, transit, DeriveDateStamp(transit), nullptr);

    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(Has(result.cause, "cannot write")) << result.cause;
    EXPECT_TRUE(Has(result.cause, c.cause)) << result.cause;
    Files expected = before;
    for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
    EXPECT_EQ(Now(), expected);  // cl.txt cut back, US.txt removed
  }
}

// An undo that could not write one of its files would stop halfway: it is
// refused before anything changes, and can be run again once the file is
// writable.
TEST_F(OwnEditsTest, AnUndoThatCannotWriteAFileChangesNothing) {
  const std::string transit = testing::WriteMergeFixture(where_);
  const Files before = Now();
  ASSERT_TRUE(RunUpdate(EngineContext{where_}, transit, DeriveDateStamp(transit), nullptr).ok());
  const Files merged = Now();

  FaultyFileSystem readOnly(testing::Fault{Op::OpenAppend, "Datafile/ZB.txt", std::errc::permission_denied});
  const UndoResult refused = UndoLastMerge(EngineContext{where_, readOnly});

  EXPECT_EQ(refused.outcome, UndoOutcome::Failed);
  EXPECT_TRUE(Has(refused.cause, "ZB.txt")) << refused.cause;
  EXPECT_TRUE(Has(refused.cause, std::make_error_code(std::errc::permission_denied).message())) << refused.cause;
  EXPECT_EQ(Now(), merged);
  ASSERT_EQ(UndoLastMerge(EngineContext{where_}).outcome, UndoOutcome::Completed);
  EXPECT_EQ(Now(), before);
}

}  // namespace
}  // namespace varnick
