// Dorvane folders that someone else has planted things in, or that are odd
// in other ways: each run ends in a clear failure, or a correct merge, and
// never changes a file outside the Dorvane folder.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

#include "faulty_file_system.h"
#include "hostile_folder.h"
#include "journal.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/file_system_wrapper.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;
using testing::HostileFolderTest;
using testing::Field;
using testing::kZbRecord;
using testing::kClRecord;

// A planted journal whose entries lead out of the Dorvane folder is refused
// whole: nothing it names is cut, removed or overwritten.
TEST_F(HostileFolderTest, PlantedJournalsThatLeadOutsideAreRefused) {
  const std::string head = "Varnick merge journal 2\ntransit " + Field("08202000.txt") + "\n";
  const std::string before = "\nbefore " + Field("OWNED\n") + "\nafter 0:\n";
  const struct {
    std::string journal;
    std::string entry;
  } cases[] = {
      {head + "last-update " + Field("../victims/c") + before + "end 0\n", "../victims/c"},
      {head + "last-update " + Field("lastupd.txt") + before + "grown 3 3 " + Field("../victims/a") + "\nend 1\n",
       "../victims/a"},
      {head + "last-update " + Field("lastupd.txt") + before + "created 0 " + Field("Datafile/../../victims/b") +
           "\nend 1\n",
       "Datafile/../../victims/b"},
      {head + "last-update " + Field("lastupd.txt") + before + "grown 3 3 " + Field((victims_ / "a").string()) +
           "\nend 1\n",
       (victims_ / "a").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    WriteFile(journal_, c.journal);
    ExpectRefused(kUpdateFileNotFound, "cannot roll back the interrupted merge recorded in " + journal_.string() +
                                           ": it names " + c.entry +
                                           ", which is not the last-update file or a data file of " +
                                           where_.DorvaneFolder().string());
    EXPECT_FALSE(RecoverInterruptedRun(EngineContext{where_}).ok());  // the window's start refuses it too
  }
}

// A journal of the first version, with absolute names, was never left by
// a released build: it is refused, even with every name inside the folder,
// and nothing it names is touched.
TEST_F(HostileFolderTest, AVersionOneJournalIsRefused) {
  const fs::path zb = DataFilePath(where_, "ZB");
  WriteFile(journal_, "Varnick merge journal 1\nlast-update " + Field(where_.LastUpdateFile().string()) +
                          "\nbefore " + Field("08192000.txt\r\n") + "\ngrown 9 " + Field(zb.string()) + "\ncreated " +
                          Field(DataFilePath(where_, "CL").string()) + "\nend 2\n");
  WriteFile(zb, "history\r\n08/20/2000,torn");
  WriteFile(DataFilePath(where_, "CL"), "08/20");
  ExpectRefused(kUpdateFileNotFound, "cannot roll back the interrupted merge recorded in " + journal_.string() +
                                         ": it is not a merge journal of this version");
}

// A Dorvane folder copied while a merge in it was cut off (a backup, say)
// rolls back itself, never the folder it was copied from.
TEST_F(HostileFolderTest, ACopiedFolderRollsBackItselfOnly) {
  // Cut off after the appends, before they are flushed.
  testing::FaultyFileSystem cutOff = testing::FaultyFileSystem::StopAt(testing::Op::SyncFolder, where_.DataFolder());
  EXPECT_THROW(RunUpdate(EngineContext{where_, cutOff}, transit_.string(), "08202000", nullptr),
               testing::ProcessStopped);
  ASSERT_TRUE(fs::exists(journal_));

  const Locations copy{temp_.path() / "restored"};
  fs::copy(where_.driveC, copy.driveC, fs::copy_options::recursive);
  const auto original = Snapshot(where_.DorvaneFolder());
  const UpdateResult result = RunUpdate(EngineContext{copy}, transit_.string(), "08202000", nullptr);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(result.notice, "rolled back an interrupted merge of 08202000.txt: merge it again");
  EXPECT_EQ(ReadFile(DataFilePath(copy, "ZB")), "history\r\n" + kZbRecord);
  EXPECT_EQ(ReadFile(DataFilePath(copy, "CL")), kClRecord);
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()),
            original);  // still cut off, for its own next run
  ExpectMergedOnce();
}

#ifndef _WIN32  // FIFOs, devices, links and permission bits as POSIX has them
// Whatever stands where a file is read, the run neither hangs nor reads
// without end: FIFOs, devices and links to them are refused as files.
TEST_F(HostileFolderTest, FifosAndDevicesWhereFilesBelongAreRefused) {
  const fs::path fifo = temp_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string notRegular = ": not a regular file";
  const struct {
    std::string name;
    fs::path path;
    std::string_view outcome;
    std::function<std::string(const fs::path&)> cause;
  } places[] = {
      {"transit", transit_, kUpdateFileNotFound,
       [](const fs::path& p) { return "cannot open " + p.string() + ": not a regular file"; }},
      {"symbol file", where_.SymbolFile(), kSymbolFileNotFound,
       [](const fs::path& p) { return "cannot open " + p.string() + ": not a regular file"; }},
      // Varnick's own files are refused as links before anything is read.
      {"journal", journal_, kUpdateFileNotFound,
       [&](const fs::path& p) {
         return "cannot use " + p.string() + ": it is a link, and Varnick follows no link in place of its own files";
       }},
  };
  for (const auto& place : places) {
    for (const fs::path& target : {fifo, fs::path("/dev/zero")}) {
      SCOPED_TRACE(place.name + " " + target.string());
      const std::string saved = fs::exists(place.path) ? ReadFile(place.path) : "";
      const bool existed = fs::exists(place.path);
      fs::remove(place.path);
      fs::create_symlink(target, place.path);
      ExpectRefused(place.outcome, place.cause(place.path));
      fs::remove(place.path);
      if (existed) WriteFile(place.path, saved);
    }
  }
  ASSERT_EQ(::mkfifo(journal_.c_str(), 0600), 0);
  ExpectRefused(kUpdateFileNotFound,
                "cannot roll back the interrupted merge recorded in " + journal_.string() + ": cannot read it" + notRegular);
  fs::remove(journal_);
  // The last-update file: a FIFO in its place, or a link.
  fs::remove(where_.LastUpdateFile());
  ASSERT_EQ(::mkfifo(where_.LastUpdateFile().c_str(), 0600), 0);
  ExpectRefused(kUpdateFileNotFound, "cannot write " + where_.LastUpdateFile().string() + notRegular);
  EXPECT_EQ(testing::CauseOf(ReadLastUpdate(EngineContext{where_})),
            "cannot open " + where_.LastUpdateFile().string() + notRegular);
  fs::remove(where_.LastUpdateFile());
  fs::create_symlink("/dev/zero", where_.LastUpdateFile());
  ExpectRefused(kUpdateFileNotFound, "cannot use " + where_.LastUpdateFile().string() +
                                         ": it is a link, and Varnick follows no link in place of its own files");
}

// A data file that is a link to nothing would be created through the link,
// outside the data folder, where a rollback could not take it back.
TEST_F(HostileFolderTest, ADanglingLinkAsADataFileFailsBeforeTheFirstAppend) {
  fs::create_symlink(victims_ / "new", DataFilePath(where_, "CL"));
  ExpectRefused(kUpdateFileNotFound,
                "cannot open " + DataFilePath(where_, "CL").string() + ": it is a link to a missing file");
  EXPECT_FALSE(fs::exists(victims_ / "new"));
}

TEST_F(HostileFolderTest, TheLastUpdateFileKeepsItsMode) {
  fs::permissions(where_.LastUpdateFile(), fs::perms::owner_read | fs::perms::owner_write);
  ExpectMergedOnce();
  EXPECT_EQ(fs::status(where_.LastUpdateFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

#endif

// A file system on which nothing can be written: each operation that would
// change something fails as a read-only mount does.
class ReadOnlyFileSystem final : public FileSystemWrapper {
 public:
  ReadOnlyFileSystem() : FileSystemWrapper(RealFileSystem()) {}
  std::error_code Write(FileHandle, const char*, std::size_t) override { return Refused(); }
  std::error_code WritePieces(FileHandle, std::span<const std::string_view>) override { return Refused(); }
  std::error_code StatIn(FileHandle d, std::string_view name, FileInfo& out) override {
    const std::error_code error = FileSystemWrapper::StatIn(d, name, out);
    out.writable = false;
    return error;
  }
  std::error_code OpenAppendIn(FileHandle, std::string_view, FileHandle&, OpenFileInfo&) override { return Refused(); }
  std::error_code OpenNewIn(FileHandle, std::string_view, FileHandle&) override { return Refused(); }
  std::error_code OpenReplaceIn(FileHandle, std::string_view, FileHandle&) override { return Refused(); }
  std::error_code Stat(const fs::path& p, FileInfo& out) override {
    const std::error_code error = FileSystemWrapper::Stat(p, out);
    out.writable = false;
    return error;
  }
  std::error_code TruncateIn(FileHandle, std::string_view, std::uint64_t) override { return Refused(); }
  std::error_code RemoveIn(FileHandle, std::string_view) override { return Refused(); }
  std::error_code RenameIn(FileHandle, std::string_view, std::string_view) override { return Refused(); }

 private:
  static std::error_code Refused() { return std::make_error_code(std::errc::read_only_file_system); }
};

// On a read-only disk the run reports its real first problem, not a
// leftover it could not remove.
TEST_F(HostileFolderTest, AReadOnlyDiskReportsTheRealProblem) {
  ReadOnlyFileSystem readOnly;
  const auto before = Snapshot(temp_.path());
  fs::remove(where_.SymbolFile());
  UpdateResult result = RunUpdate(EngineContext{where_, readOnly}, transit_.string(), "08202000", nullptr);
  EXPECT_EQ(result.Message(), kSymbolFileNotFound);
  EXPECT_EQ(result.cause, "cannot open " + where_.SymbolFile().string() + ": No such file or directory");

  WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\n");
  result = RunUpdate(EngineContext{where_, readOnly}, transit_.string(), "08202000", nullptr);
  EXPECT_EQ(result.Message(), kUpdateFileNotFound);
  EXPECT_EQ(result.cause, "cannot write " + where_.LastUpdateFile().string() + ": Permission denied");
  EXPECT_EQ(Snapshot(temp_.path()), before);
}

}  // namespace
}  // namespace varnick
