// The operating system's file operations, as the update run relies on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "test_files.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/file_system_wrapper.h"
#ifdef _WIN32
#include <windows.h>

#include "transit_rows.h"
#else
#include <sys/stat.h>
#endif

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

class FileSystemTest : public ::testing::Test {
 protected:
  // Opens the folder of `path` for an operation on the file in it.
  struct InFolder {
    InFolder(FileSystem& fs, const fs::path& path) : fs(fs), name(path.filename().string()) {
      error = fs.OpenFolder(path.parent_path().empty() ? fs::path(".") : path.parent_path(), folder);
    }
    ~InFolder() {
      if (folder != kNoFile) fs.Close(folder);
    }
    FileSystem& fs;
    std::string name;
    FileHandle folder = kNoFile;
    std::error_code error;
  };
  std::error_code Replace(const fs::path& path, const std::string& bytes) {
    const InFolder in(real_, path);
    if (in.error) return in.error;
    FileHandle file = kNoFile;
    if (std::error_code error = real_.OpenReplaceIn(in.folder, in.name, file)) return error;
    std::error_code error = real_.Write(file, bytes.data(), bytes.size());
    if (!error) error = real_.Sync(file);
    const std::error_code closed = real_.Close(file);
    return error ? error : closed;
  }
  // Appends to the file, or creates it, through its folder, in pieces of
  // one character.
  std::error_code Append(const fs::path& path, const std::string& bytes) {
    FileHandle folder = kNoFile;
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (std::error_code error = real_.OpenFolder(parent, folder)) return error;
    FileHandle file = kNoFile;
    OpenFileInfo opened;
    const std::string name = path.filename().string();
    std::error_code error = real_.OpenAppendIn(folder, name, file, opened);
    if (error == std::errc::no_such_file_or_directory) error = real_.OpenNewIn(folder, name, file);
    real_.Close(folder);
    if (error) return error;
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < bytes.size(); ++i) pieces.push_back(std::string_view(bytes).substr(i, 1));
    error = real_.WritePieces(file, pieces);
    const std::error_code closed = real_.Close(file);
    return error ? error : closed;
  }
  std::error_code ReadAll(const fs::path& path, std::string& text) {
    FileHandle file = kNoFile;
    if (std::error_code error = real_.OpenRead(path, file)) return error;
    char buffer[4];
    std::size_t got = 0;
    std::error_code error;
    while (!(error = real_.Read(file, buffer, sizeof buffer, got)) && got > 0) text.append(buffer, got);
    real_.Close(file);
    return error;
  }

  FileSystem& real_ = RealFileSystem();
  TempFolder temp_;
};

TEST_F(FileSystemTest, AppendCreatesThenAddsAtTheEnd) {
  const fs::path file = temp_.path() / "ZB.txt";
  ASSERT_FALSE(Append(file, "a\r\n"));
  ASSERT_FALSE(Append(file, "b\r\n"));
  EXPECT_EQ(ReadFile(file), "a\r\nb\r\n");
  std::string text;
  ASSERT_FALSE(ReadAll(file, text));  // in pieces smaller than the file
  EXPECT_EQ(text, "a\r\nb\r\n");
}

// Far more pieces than one system call takes.
TEST_F(FileSystemTest, WritePiecesWritesEveryPieceInOrder) {
  const fs::path file = temp_.path() / "ZB.txt";
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += std::to_string(i) + (i % 7 == 0 ? std::string(200, 'x') : ",");
  ASSERT_FALSE(Append(file, bytes));
  EXPECT_EQ(ReadFile(file), bytes);
}

#ifndef _WIN32
// A file is created only where nothing stands: whatever is at the name,
// even a hard link to a file elsewhere, is in the way and is left as it
// is. Rewriting in place never creates a file.
TEST_F(FileSystemTest, AFileIsCreatedOnlyWhereNothingStands) {
  const fs::path in = temp_.path() / "in";
  const fs::path victim = temp_.path() / "outside" / "secret";
  using Plant = std::function<void(const fs::path&)>;
  const struct {
    const char* name;
    Plant plant;
  } cases[] = {
      {"a file", [](const fs::path& at) { WriteFile(at, "a file"); }},
      {"a hard link to a file outside", [&](const fs::path& at) { fs::create_hard_link(victim, at); }},
      {"a link to a file outside", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(victim.parent_path() / "none", at); }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp_.path());
    fs::create_directories(in);
    WriteFile(victim, "another user's file");
    c.plant(in / "new.txt");
    const auto before = testing::Snapshot(temp_.path());
    FileHandle folder = kNoFile;
    ASSERT_FALSE(real_.OpenFolder(in, folder));
    FileHandle file = kNoFile;
    EXPECT_EQ(real_.OpenNewIn(folder, "new.txt", file), std::errc::file_exists);
    EXPECT_EQ(file, kNoFile);
    real_.Close(folder);
    EXPECT_EQ(testing::Snapshot(temp_.path()), before);
  }
  fs::remove_all(in / "new.txt");
  FileHandle folder = kNoFile;
  ASSERT_FALSE(real_.OpenFolder(in, folder));
  FileHandle file = kNoFile;
  EXPECT_EQ(real_.OpenReplaceIn(folder, "new.txt", file), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(fs::symlink_status(in / "new.txt")));
  ASSERT_FALSE(real_.OpenNewIn(folder, "new.txt", file));
  ASSERT_FALSE(real_.Write(file, "new", 3));
  real_.Close(file);
  real_.Close(folder);
  EXPECT_EQ(ReadFile(in / "new.txt"), "new");
}
#endif

TEST_F(FileSystemTest, FilesInAnOpenFolder) {
  WriteFile(temp_.path() / "ZB.txt", "history\r\n");
  fs::create_directory(temp_.path() / "Sub");
  FileHandle folder = kNoFile;
  ASSERT_FALSE(real_.OpenFolder(temp_.path(), folder));
  FileHandle file = kNoFile;
  OpenFileInfo opened;
  ASSERT_FALSE(real_.OpenAppendIn(folder, "ZB.txt", file, opened));
  EXPECT_EQ(opened.size, 9u);
  real_.Close(file);
  EXPECT_EQ(real_.OpenAppendIn(folder, "CL.txt", file, opened), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(real_.OpenAppendIn(folder, "Sub", file, opened));
  EXPECT_EQ(real_.OpenNewIn(folder, "ZB.txt", file), std::errc::file_exists);
  EXPECT_EQ(real_.OpenNewIn(folder, std::string_view("ZB\0.txt", 7), file), std::errc::invalid_argument);
  const std::string longName(100, 'L');  // longer than names usually are
  ASSERT_FALSE(real_.OpenNewIn(folder, longName, file));
  real_.Close(file);
  EXPECT_TRUE(fs::exists(temp_.path() / longName));
  file = kNoFile;
  FileInfo info;
  ASSERT_FALSE(real_.StatIn(folder, "ZB.txt", info));
  EXPECT_TRUE(info.exists && info.regular && info.size == 9u);
  ASSERT_FALSE(real_.StatIn(folder, "CL.txt", info));
  EXPECT_FALSE(info.exists || info.danglingLink);
  EXPECT_EQ(file, kNoFile);
  real_.Close(folder);
  EXPECT_EQ(real_.OpenFolder(temp_.path() / "ZB.txt", folder), std::errc::not_a_directory);
  EXPECT_EQ(real_.OpenFolder(temp_.path() / "None", folder), std::errc::no_such_file_or_directory);
}

TEST_F(FileSystemTest, ReplaceThenRenameTakesTheOldFilesPlace) {
  const fs::path target = temp_.path() / "lastupd.txt";
  const fs::path temporary = temp_.path() / ".lastupd.new";
  WriteFile(target, "08192000.txt\r\n");
  WriteFile(temporary, "a much longer old content\r\n");
  ASSERT_FALSE(Replace(temporary, "08202000.txt\r\n"));
  const InFolder in(real_, target);
  ASSERT_FALSE(real_.RenameIn(in.folder, ".lastupd.new", "lastupd.txt"));
  EXPECT_EQ(ReadFile(target), "08202000.txt\r\n");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(FileSystemTest, StatListTruncateRemove) {
  const fs::path file = temp_.path() / "ZB.txt";
  WriteFile(file, "history\r\nnew\r\n");
  fs::create_directory(temp_.path() / "Sub");

  FileInfo info;
  ASSERT_FALSE(real_.Stat(file, info));
  EXPECT_TRUE(info.exists && info.regular);
  EXPECT_EQ(info.size, 14u);
  ASSERT_FALSE(real_.Stat(temp_.path() / "Sub", info));
  EXPECT_TRUE(info.exists && !info.regular);
  ASSERT_FALSE(real_.Stat(temp_.path() / "CL.txt", info));  // missing is not an error
  EXPECT_FALSE(info.exists);

  std::vector<std::string> names;
  ASSERT_FALSE(real_.List(temp_.path(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Sub", "ZB.txt"}));
  EXPECT_EQ(real_.List(temp_.path() / "None", names), std::errc::no_such_file_or_directory);

  const InFolder in(real_, file);
  ASSERT_FALSE(real_.ListIn(in.folder, names));
  EXPECT_EQ(names.size(), 2u);
  ASSERT_FALSE(real_.TruncateIn(in.folder, "ZB.txt", 9));
  EXPECT_EQ(ReadFile(file), "history\r\n");
  char last = 0;
  std::size_t got = 0;
  FileHandle opened = kNoFile;
  ASSERT_FALSE(real_.OpenReadIn(in.folder, "ZB.txt", Links::Refuse, opened));
  ASSERT_FALSE(real_.ReadAt(opened, 8, &last, 1, got));
  EXPECT_EQ(std::string(&last, got), "\n");
  ASSERT_FALSE(real_.ReadAt(opened, 9, &last, 1, got));
  EXPECT_EQ(got, 0u);
  real_.Close(opened);
  ASSERT_FALSE(real_.RemoveIn(in.folder, "ZB.txt"));
  EXPECT_FALSE(fs::exists(file));
}

// A folder listed name by name gives what a whole listing gives: the
// system's listing, read in several parts for a folder of hundreds, and the
// one a file system that lists only whole hands on.
TEST_F(FileSystemTest, ListingNameByNameGivesTheWholeListing) {
  for (int i = 0; i < 400; ++i) WriteFile(temp_.path() / ("SYM" + std::to_string(i) + ".txt"), "");
  fs::create_directory(temp_.path() / "Sub");
  const InFolder in(real_, temp_.path() / "Sub");
  const auto eachOf = [&in](FileSystem& files) {
    std::vector<std::string> names;
    EXPECT_FALSE(files.ListEachIn(in.folder, [&names](std::string_view name) { names.emplace_back(name); }));
    return names;
  };
  std::vector<std::string> whole;
  ASSERT_FALSE(real_.ListIn(in.folder, whole));
  std::vector<std::string> each = eachOf(real_);
  std::sort(whole.begin(), whole.end());
  std::sort(each.begin(), each.end());
  EXPECT_EQ(each.size(), 401u);
  EXPECT_EQ(each, whole);

  class WholeOnly final : public FileSystemWrapper {
   public:
    using FileSystemWrapper::FileSystemWrapper;
    std::error_code ListIn(FileHandle, std::vector<std::string>& names) override {
      names = {"b.txt", "A.txt"};
      return {};
    }
  } wholeOnly(real_);
  EXPECT_EQ(eachOf(wholeOnly), (std::vector<std::string>{"b.txt", "A.txt"}));
}

TEST_F(FileSystemTest, OpenFailures) {
  fs::create_directory(temp_.path() / "Sub");
  std::string text;
  EXPECT_EQ(ReadAll(temp_.path() / "none.txt", text), std::errc::no_such_file_or_directory);
  EXPECT_EQ(ReadAll(temp_.path() / "Sub", text), std::errc::is_a_directory);
  EXPECT_EQ(Append(temp_.path() / "Sub", "x"), std::errc::is_a_directory);
  EXPECT_EQ(Append(temp_.path() / "None" / "ZB.txt", "x"), std::errc::no_such_file_or_directory);
}

TEST_F(FileSystemTest, SyncFoldersAfterAppends) {
  fs::create_directory(temp_.path() / "Sub");
  ASSERT_FALSE(Append(temp_.path() / "ZB.txt", "a\r\n"));
  ASSERT_FALSE(Append(temp_.path() / "CL.txt", "b\r\n"));
  ASSERT_FALSE(Append(temp_.path() / "Sub" / "lastupd.txt", "c\r\n"));
  {
    const InFolder cl(real_, temp_.path() / "CL.txt");
    ASSERT_FALSE(real_.RemoveIn(cl.folder, cl.name));  // a file undone before the flush
  }
  const InFolder top(real_, temp_.path() / "x");
  const InFolder sub(real_, temp_.path() / "Sub" / "x");
  const FileHandle folders[] = {top.folder, sub.folder};
  EXPECT_FALSE(real_.SyncFolders(folders));
  EXPECT_EQ(real_.SyncFolders(std::span(folders).first(1)), std::error_code());
  EXPECT_EQ(ReadFile(temp_.path() / "ZB.txt"), "a\r\n");
}


// A symbolic link at `link` to `target` (a folder when `folder`), if this
// system lets the test make one (Windows needs developer mode or an
// administrator; Wine reports success but makes none).
bool MakeLink(const fs::path& link, fs::path target, bool folder = false) {
  target.make_preferred();
#ifdef _WIN32
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) &&
         ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES &&
         (::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code error;
  folder ? fs::create_directory_symlink(target, link, error) : fs::create_symlink(target, link, error);
  return !error;
#endif
}

// Nothing at all has that name, not even a link.
bool Gone(const fs::path& path) {
#ifdef _WIN32
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
#else
  return !fs::exists(fs::symlink_status(path));
#endif
}

// Own files are never opened through a link; a data file only through one
// that stays inside its folder, whether the link is relative or absolute.
TEST_F(FileSystemTest, LinksAreFollowedOnlyAsTheRuleAllows) {
  const fs::path inside = temp_.path() / "Datafile";
  const fs::path outside = temp_.path() / "outside.txt";
  WriteFile(inside / "ZB.txt", "zb\r\n");
  WriteFile(inside / "sub" / "CL.txt", "cl\r\n");
  WriteFile(outside, "not ours\r\n");
  if (!MakeLink(inside / "relative.txt", "ZB.txt")) GTEST_SKIP() << "this system makes no symbolic link for the test";
  ASSERT_TRUE(MakeLink(inside / "absolute.txt", inside / "ZB.txt"));
  ASSERT_TRUE(MakeLink(inside / "down.txt", "sub/CL.txt"));
  ASSERT_TRUE(MakeLink(inside / "up.txt", "../outside.txt"));
  ASSERT_TRUE(MakeLink(inside / "away.txt", outside));
  ASSERT_TRUE(MakeLink(inside / "roundabout.txt", "../Datafile/ZB.txt"));
  const InFolder in(real_, inside / "x");
  ASSERT_FALSE(in.error);

  const struct {
    const char* name;
    std::error_code beneath;  // as a data file
  } cases[] = {
      {"relative.txt", {}},
      {"absolute.txt", {}},
      {"down.txt", {}},
      {"roundabout.txt", {}},
      {"up.txt", make_error_code(FileError::LeadsOutside)},
      {"away.txt", make_error_code(FileError::LeadsOutside)},
  };
  for (const auto& link : cases) {
    SCOPED_TRACE(link.name);
    FileHandle file = kNoFile;
    OpenFileInfo opened;
    EXPECT_EQ(real_.OpenReadIn(in.folder, link.name, Links::Refuse, file), make_error_code(FileError::IsLink));
    EXPECT_EQ(real_.OpenReplaceIn(in.folder, link.name, file), make_error_code(FileError::IsLink));
    EXPECT_EQ(real_.OpenReadIn(in.folder, link.name, Links::Beneath, file), link.beneath);
    if (file != kNoFile) real_.Close(file);
    file = kNoFile;
    EXPECT_EQ(real_.OpenAppendIn(in.folder, link.name, file, opened), link.beneath);
    if (file != kNoFile) real_.Close(file);
    EXPECT_EQ(real_.TruncateIn(in.folder, link.name, 0) == std::error_code(), !link.beneath);
    EXPECT_EQ(real_.RenameIn(in.folder, "sub", link.name), make_error_code(FileError::IsLink));
    EXPECT_EQ(real_.RenameIn(in.folder, link.name, "moved.txt"), make_error_code(FileError::IsLink));
    FileInfo info;
    ASSERT_FALSE(real_.StatIn(in.folder, link.name, info));
    EXPECT_TRUE(info.link && info.exists && info.regular);
  }
  EXPECT_EQ(ReadFile(outside), "not ours\r\n");
  ASSERT_FALSE(real_.RemoveIn(in.folder, "away.txt"));  // the link, not what it leads to
  EXPECT_TRUE(Gone(inside / "away.txt"));
  EXPECT_EQ(ReadFile(outside), "not ours\r\n");
  ASSERT_TRUE(MakeLink(inside / "folder.txt", "sub", true));
  ASSERT_FALSE(real_.RemoveIn(in.folder, "folder.txt"));
  EXPECT_TRUE(Gone(inside / "folder.txt"));
  EXPECT_TRUE(fs::exists(inside / "sub" / "CL.txt"));
}

// A folder is made only where nothing stands; whatever stands there is
// "already there" and stays as it is.
// Every name of one file (a hard link, a link inside the folder, on Windows
// a name of other case) tells the same identity, whichever operation tells
// it; another file, even of the same bytes, tells another.
TEST_F(FileSystemTest, NamesOfOneFileTellOneIdentity) {
  const fs::path inside = temp_.path() / "Datafile";
  WriteFile(inside / "ZB.txt", "zb\r\n");
  WriteFile(inside / "CL.txt", "zb\r\n");
  std::vector<std::string> names = {"ZB.txt"};
  std::error_code linked;
  fs::create_hard_link(inside / "ZB.txt", inside / "hard.txt", linked);
  if (!linked) names.push_back("hard.txt");
  if (MakeLink(inside / "ZB2.txt", "ZB.txt")) names.push_back("ZB2.txt");
#ifdef _WIN32
  names.push_back("zb.TXT");
#endif
  FileHandle folder = kNoFile;
  ASSERT_FALSE(real_.OpenFolder(inside, folder));
  const auto idsOf = [&](const std::string& name) {
    FileInfo info;
    EXPECT_FALSE(real_.StatIn(folder, name, info));
    FileHandle file = kNoFile;
    OpenFileInfo appended;
    EXPECT_FALSE(real_.OpenAppendIn(folder, name, file, appended));
    if (file != kNoFile) real_.Close(file);
    file = kNoFile;
    OpenFileInfo described;
    EXPECT_FALSE(real_.OpenReadIn(folder, name, Links::Beneath, file));
    if (file != kNoFile) {
      EXPECT_FALSE(real_.Describe(file, described));
      EXPECT_EQ(described.size, 4u);
      real_.Close(file);
    }
    return std::vector<FileId>{info.id, appended.id, described.id};
  };
  const FileId zb = idsOf("ZB.txt").front();
  EXPECT_TRUE(zb.known());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const FileId& id : idsOf(name)) EXPECT_TRUE(id == zb);
  }
  for (const FileId& id : idsOf("CL.txt")) EXPECT_FALSE(id == zb);
  real_.Close(folder);
}

TEST_F(FileSystemTest, CreateFolderInMakesOnlyANewFolder) {
  const fs::path inside = temp_.path() / "Dorvane";
  fs::create_directories(inside / "Datafile");
  WriteFile(inside / "file", "x");
  const InFolder in(real_, inside / "new");
  ASSERT_FALSE(in.error);

  ASSERT_FALSE(real_.CreateFolderIn(in.folder, "new"));
  EXPECT_TRUE(fs::is_directory(inside / "new"));
  FileHandle made = kNoFile;
  ASSERT_FALSE(real_.OpenFolder(inside / "new", made));
  real_.Close(made);
  for (const char* taken : {"new", "Datafile", "file"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(real_.CreateFolderIn(in.folder, taken), std::errc::file_exists);
  }
  EXPECT_EQ(ReadFile(inside / "file"), "x");
  EXPECT_EQ(real_.CreateFolderIn(in.folder, "missing/below"), std::errc::no_such_file_or_directory);
}

// A link, even to nothing, is there too: no folder is made through it.
TEST_F(FileSystemTest, CreateFolderInTakesALinkForAFolderThere) {
  const fs::path inside = temp_.path() / "Dorvane";
  fs::create_directories(inside / "Datafile");
  if (!MakeLink(inside / "dangling", temp_.path() / "nowhere", true)) {
    GTEST_SKIP() << "this system makes no symbolic link for the test";
  }
  ASSERT_TRUE(MakeLink(inside / "folderLink", inside / "Datafile", true));
  const InFolder in(real_, inside / "new");
  ASSERT_FALSE(in.error);
  for (const char* taken : {"dangling", "folderLink"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(real_.CreateFolderIn(in.folder, taken), std::errc::file_exists);
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "nowhere"));
}

#ifdef _WIN32
// Device names open devices wherever they stand; none is taken for a file
// (a device that can't even be opened, such as a missing console, fails
// with its own error).
TEST_F(FileSystemTest, DeviceNamesAreNotFiles) {
  std::string text;
  for (const fs::path& device : {fs::path("NUL"), temp_.path() / "nul.txt"}) {
    EXPECT_EQ(ReadAll(device, text), std::errc::no_such_device) << device;
    EXPECT_EQ(Append(device, "x"), std::errc::no_such_device) << device;
  }
  for (const fs::path& device : {fs::path("con"), temp_.path() / "COM1.txt"}) {
    EXPECT_TRUE(ReadAll(device, text)) << device;
    EXPECT_TRUE(Append(device, "x")) << device;
  }
}

// Paths are taken as given; the file system matches names whatever their
// case and takes either slash.
TEST_F(FileSystemTest, NamesAreMatchedByTheFileSystem) {
  WriteFile(temp_.path() / "Dorvane" / "dvsymbol.txt", "ZB\r\n");
  std::string text;
  ASSERT_FALSE(ReadAll(temp_.path().string() + "/DORVANE/DVSYMBOL.TXT", text));
  EXPECT_EQ(text, "ZB\r\n");
  ASSERT_FALSE(Append(temp_.path() / "dorvane" / "DVSymbol.txt", "CL\r\n"));
  EXPECT_EQ(ReadFile(temp_.path() / "Dorvane" / "dvsymbol.txt"), "ZB\r\nCL\r\n");
}

// Files in an open folder are reached by its path, so while it is open no
// other folder can take that path.
TEST_F(FileSystemTest, AnOpenFolderStaysWhereItIs) {
  const fs::path dorvane = temp_.path() / "Dorvane";
  const fs::path elsewhere = temp_.path() / "Elsewhere";
  fs::create_directory(dorvane);
  FileHandle folder = kNoFile;
  ASSERT_FALSE(real_.OpenFolder(dorvane, folder));
  EXPECT_FALSE(::MoveFileW(dorvane.c_str(), elsewhere.c_str()));
  EXPECT_FALSE(::RemoveDirectoryW(dorvane.c_str()));
  real_.Close(folder);
  EXPECT_TRUE(::MoveFileW(dorvane.c_str(), elsewhere.c_str()));
}

std::wstring InAnsiCodePage(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// Symbols, like every text the system reads, are 8-bit text in the ANSI
// code page, and so are the names of their data files.
TEST_F(FileSystemTest, NamesAreTextInTheAnsiCodePage) {
  if (::GetACP() == CP_UTF8)
    GTEST_SKIP() << "the ANSI code page is UTF-8: every byte above 127 is part "
                    "of a sequence";
  const Locations where{temp_.path()};
  const std::string symbol = "\xC9\x80";  // two letters in any single-byte code page
  const std::wstring name = InAnsiCodePage(symbol + ".txt");
  EXPECT_EQ(DataFilePath(where, symbol).filename().native(), name);

  fs::create_directories(where.DataFolder());
  WriteFile(where.DataFolder() / name, "history\r\n");
  WriteFile(where.DataFolder() / L"\x0100.txt", "");       // best fit would make it A.txt
  WriteFile(where.DataFolder() / L"\xD83D\xDE00.txt", "");  // in no single-byte code page
  std::vector<std::string> names;
  ASSERT_FALSE(real_.List(where.DataFolder(), names));
  EXPECT_NE(std::find(names.begin(), names.end(), symbol + ".txt"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "A.txt"), names.end());

  WriteFile(where.SymbolFile(), symbol + "\r\nA\r\n");
  WriteFile(temp_.path() / "08202000.txt", testing::TransitRow(symbol, "1", "2", "3", "4", "5", "6") + "\r\n" +
                                                testing::TransitRow("A", "1", "2", "3", "4", "5", "6"));
  const UpdateResult result =
      RunUpdate(EngineContext{where}, (temp_.path() / "08202000.txt").string(), "08202000", nullptr);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(ReadFile(where.DataFolder() / name), "history\r\n08/20/2000,1,2,3,4,5,6\r\n");
  EXPECT_EQ(ReadFile(where.DataFolder() / L"\x0100.txt"), "");
  EXPECT_EQ(ReadFile(where.DataFolder() / "A.txt"), "08/20/2000,1,2,3,4,5,6\r\n");
}
#endif

}  // namespace
}  // namespace varnick
