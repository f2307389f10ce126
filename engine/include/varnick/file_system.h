// The file operations under the engine. The real one talks to the operating
// system; tests wrap it to inject failures at any operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnick {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Which file a name reaches: the same for every name of one file (a link to
// it, a hard link, a name in other case where the system ignores case) and
// different for different files. The volume and the file's number on it
// (device and inode; volume serial number and file index on Windows).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  // A file system that can't tell leaves both 0: then no two names are
  // known to reach one file.
  bool known() const { return volume != 0 || index != 0; }
  bool operator==(const FileId&) const = default;
};

// What one call tells of an open file.
struct OpenFileInfo {
  std::uint64_t size = 0;
  FileId id;
};

struct FileInfo {
  bool exists = false;
  bool regular = false;  // a plain file (not a folder or a device)
  bool danglingLink = false;  // the name is a link to nothing (then exists is false)
  bool link = false;          // the name itself is a link (the rest describes what it leads to)
  bool writable = true;       // this user may write to it
  std::uint64_t size = 0;
  FileId id;  // of what it leads to, when it exists
};

// Failures the operating system has no code for.
enum class FileError {
  NotRegular = 1,  // a FIFO, a device or a socket where a plain file belongs
  DanglingLink,    // a link to a missing file where a file belongs
  GrewWhileRead,   // the file grew while it was read
  IsLink,          // a link where only a plain file may stand
  LeadsOutside,    // a link that leads out of the folder it stands in
  TooLarge,        // larger than such a file can legitimately be
  ChangedMeanwhile,  // another program changed it while the merge ran
};
const std::error_category& FileErrorCategory();
inline std::error_code make_error_code(FileError error) { return {static_cast<int>(error), FileErrorCategory()}; }

// Files in an open folder are reached by name. Varnick's own files are never
// links (Links::Refuse); a data file may be a link, but only to a file inside
// its folder (Links::Beneath). Either rule is enforced by the system call
// that opens the file, so nothing a link leads to outside is ever opened.
enum class Links { Refuse, Beneath };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a plain file for reading; anything else (a FIFO, a device) fails
  // with FileError::NotRegular, and opening never waits for a writer.
  virtual std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) = 0;
  // The size of an open file.
  virtual std::error_code Size(FileHandle file, std::uint64_t& out) = 0;
  // The size of an open file and which file it is, in one call.
  virtual std::error_code Describe(FileHandle file, OpenFileInfo& out) = 0;
  // Reads up to `size` bytes; `got` is 0 only at end of file.
  virtual std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Reads up to `size` bytes from `offset` on, without moving the file's
  // position; `got` is 0 only at end of file.
  virtual std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                                 std::size_t& got) = 0;
  // Writes all `size` bytes or fails.
  virtual std::error_code Write(FileHandle file, const char* data, std::size_t size) = 0;
  // Writes all the pieces, in order, or fails.
  virtual std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) = 0;
  // Makes the file's content durable.
  virtual std::error_code Sync(FileHandle file) = 0;
  virtual std::error_code Close(FileHandle file) = 0;
  virtual std::error_code Stat(const std::filesystem::path& path, FileInfo& out) = 0;
  virtual std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;

  // Opens a folder for the operations below that name a file in it. A
  // merge resolves its folders once and then works only through their
  // handles. Closed with Close.
  virtual std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) = 0;
  // A file in an open folder is named by text, in the encoding of the
  // system's 8-bit file names (PathFromText), as data file names are: no
  // path to build and take apart for each of thousands of files.

  // What stands at `name` in an open folder; a link is looked at, not
  // through (`link`), and what it leads to is described.
  virtual std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) = 0;
  // The names in an open folder.
  virtual std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) = 0;
  // The same names, each handed to `each` as it is read and none kept: a
  // folder of thousands costs no list in memory. A file system that lists
  // only whole hands on what ListIn gives.
  using EachName = std::function<void(std::string_view name)>;
  virtual std::error_code ListEachIn(FileHandle folder, const EachName& each) {
    std::vector<std::string> names;
    if (std::error_code error = ListIn(folder, names)) return error;
    for (const std::string& name : names) each(name);
    return {};
  }
  // OpenRead for the file `name` in an open folder, following links as
  // `links` allows (FileError::IsLink, FileError::LeadsOutside).
  virtual std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) = 0;
  // Opens the existing plain file `name` in an open folder for appending
  // (every write goes to its end; ReadAt reads it), and gives its size and
  // identity.
  // Links as Links::Beneath. A missing file fails with
  // errc::no_such_file_or_directory; a folder, a FIFO or a device fails
  // (FileError::NotRegular where the system can tell), and opening never
  // waits for a reader.
  virtual std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                                       OpenFileInfo& info) = 0;
  // The one way a file is created: a new plain file `name` in an open
  // folder, made by this call and opened for writing. It is made
  // exclusively, so whatever already stands at the name (a file, a hard
  // link to one elsewhere, a folder, a FIFO, a link even to nothing) fails
  // with errc::file_exists and is neither opened, followed nor changed.
  virtual std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) = 0;
  // Opens the existing plain file `name` in an open folder for writing,
  // emptying it; never through a link (FileError::IsLink), and never
  // creating one: a missing file fails with errc::no_such_file_or_directory.
  virtual std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) = 0;
  // Cuts the plain file `name` back to `size` bytes; links as Links::Beneath.
  virtual std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) = 0;
  // Creates the folder `name` in an open folder. Any entry already there,
  // a link even to nothing, fails with errc::file_exists and is left as it
  // is, never followed: the caller looks at what stands there. Like a new
  // file, the new folder is durable only once its folder's entries are
  // (SyncFolders).
  virtual std::error_code CreateFolderIn(FileHandle folder, std::string_view name) = 0;
  // Removes the entry `name` (a link itself, never what it leads to); the
  // removal is durable when it returns.
  virtual std::error_code RemoveIn(FileHandle folder, std::string_view name) = 0;
  // Replaces `to` by `from`, both in the open folder, in one step: a reader
  // sees the old or the new file, and the new name is durable when it
  // returns. Where the system has permission bits, the new file takes those
  // of the plain file it replaces. A link in either place fails
  // (FileError::IsLink).
  virtual std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) = 0;
  // Makes every write made so far to files in these folders durable, the
  // folders' own entries included.
  virtual std::error_code SyncFolders(std::span<const FileHandle> folders) = 0;
  // Takes the merge lock of an open folder for this process: one merge at a
  // time into the files of a folder. Held until `out` is closed; fails with
  // errc::device_or_resource_busy while another holds it. Leaves no file
  // behind.
  virtual std::error_code LockIn(FileHandle folder, FileHandle& out) = 0;

  // How many files a merge may keep open at once, beside the few it always
  // needs: a share of what the system allows this process.
  virtual std::size_t SpareHandles() = 0;
};

// The operating system's file operations.
FileSystem& RealFileSystem();

// A path from 8-bit text in the system code page: on Windows the ANSI code
// page, elsewhere the bytes as they are.
std::filesystem::path PathFromText(std::string_view text);
// And back: a path's name as 8-bit text in the system code page.
std::string TextOfPath(const std::filesystem::path& path);

// A merge keeps existing data files open from the moment it looks at them
// until it has written them, so it may hold thousands at once: a program
// that merges calls this first to be allowed as many open files as the
// system lets it. (With fewer a merge still works, opening the rest again
// to write them.)
void AllowManyOpenFiles();

}  // namespace varnick

template <>
struct std::is_error_code_enum<varnick::FileError> : std::true_type {};
