// The file operations under the engine. The real one talks to the operating
// system; tests wrap it to inject failures at any operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnick {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

struct FileInfo {
  bool exists = false;
  bool regular = false;  // a plain file (not a folder or a device)
  bool danglingLink = false;  // the name is a link to nothing (then exists is false)
  bool writable = true;       // this user may write to it
  std::uint64_t size = 0;
};

// Failures the operating system has no code for.
enum class FileError {
  NotRegular = 1,  // a FIFO, a device or a socket where a plain file belongs
  DanglingLink,    // a link to a missing file where a file belongs
  GrewWhileRead,   // the file grew while it was read
};
const std::error_category& FileErrorCategory();
inline std::error_code make_error_code(FileError error) { return {static_cast<int>(error), FileErrorCategory()}; }

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a plain file for reading; anything else (a FIFO, a device) fails
  // with FileError::NotRegular, and opening never waits for a writer.
  virtual std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) = 0;
  // The size of an open file.
  virtual std::error_code Size(FileHandle file, std::uint64_t& out) = 0;
  // Reads up to `size` bytes; `got` is 0 only at end of file.
  virtual std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Creates a new file for writing; fails with errc::file_exists when any
  // entry (a file, a folder, a link even to nothing) has that name.
  virtual std::error_code OpenNew(const std::filesystem::path& path, FileHandle& out) = 0;
  // Creates the file, or empties it when it exists, for writing.
  virtual std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) = 0;
  // Writes all `size` bytes or fails.
  virtual std::error_code Write(FileHandle file, const char* data, std::size_t size) = 0;
  // Writes all the pieces, in order, or fails.
  virtual std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) = 0;
  // Makes the file's content durable.
  virtual std::error_code Sync(FileHandle file) = 0;
  virtual std::error_code Close(FileHandle file) = 0;

  // Opens a folder for the operations below that name a file in it: a run
  // that touches thousands of files in one folder looks the folder up once.
  // Closed with Close.
  virtual std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) = 0;
  // Stat of the file `name` in an open folder.
  virtual std::error_code StatIn(FileHandle folder, const std::filesystem::path& name, FileInfo& out) = 0;
  // Opens the existing plain file `name` in an open folder for appending
  // (every write goes to its end), and gives its size. A missing file fails
  // with errc::no_such_file_or_directory; a folder, a FIFO or a device
  // fails (FileError::NotRegular where the system can tell), and opening
  // never waits for a reader.
  virtual std::error_code OpenAppendIn(FileHandle folder, const std::filesystem::path& name, FileHandle& out,
                                       std::uint64_t& size) = 0;
  // OpenNew for the file `name` in an open folder.
  virtual std::error_code OpenNewIn(FileHandle folder, const std::filesystem::path& name, FileHandle& out) = 0;

  // Makes every write made so far to files in these folders durable, the
  // folders' own entries included.
  virtual std::error_code SyncFolders(std::span<const std::filesystem::path> folders) = 0;
  virtual std::error_code Stat(const std::filesystem::path& path, FileInfo& out) = 0;
  virtual std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;
  virtual std::error_code Truncate(const std::filesystem::path& path, std::uint64_t size) = 0;
  // Removes the file; the removal is durable when it returns.
  virtual std::error_code Remove(const std::filesystem::path& path) = 0;
  // Takes the merge lock of `folder` for this process: one merge at a time
  // into the files of a folder. Held until `out` is closed; fails with
  // errc::device_or_resource_busy while another holds it. Leaves no file
  // behind.
  virtual std::error_code Lock(const std::filesystem::path& folder, FileHandle& out) = 0;
  // Replaces `to` by `from` in one step: a reader sees the old or the new
  // file, and the new name is durable when it returns. Where the system has
  // permission bits, the new file takes those of the one it replaces.
  virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The operating system's file operations.
FileSystem& RealFileSystem();

}  // namespace varnick

template <>
struct std::is_error_code_enum<varnick::FileError> : std::true_type {};
