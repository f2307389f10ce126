// The operating system's file operations on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "varnick/file_system.h"

namespace varnick {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

int Fd(FileHandle file) { return static_cast<int>(file); }

// Opens the file; a folder is refused, and so, when `plainOnly` is set, is
// anything else but a plain file (a FIFO, a device).
std::error_code Open(const std::filesystem::path& path, int flags, FileHandle& out, bool plainOnly = false) {
  out = kNoFile;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  struct stat info {};
  std::error_code error;
  if (::fstat(fd, &info) != 0) {
    error = plainOnly ? LastError() : std::error_code{};
  } else if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (plainOnly && !S_ISREG(info.st_mode)) {
    error = make_error_code(FileError::NotRegular);
  }
  if (error) {
    ::close(fd);
    return error;
  }
  out = fd;
  return {};
}

// Makes a change to the folder's entries (a new, renamed or removed name)
// durable. Best effort: the change itself has already been made.
void SyncParent(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a plain file.
  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return Open(path, O_RDONLY | O_NONBLOCK, out, true);
  }

  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0) return LastError();
    out = static_cast<std::uint64_t>(info.st_size);
    return {};
  }

  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    ssize_t n;
    do {
      n = ::read(Fd(file), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return {};
  }

  std::error_code OpenAppend(const std::filesystem::path& path, FileHandle& out) override {
    return Open(path, O_WRONLY | O_APPEND | O_CREAT, out);
  }

  std::error_code OpenNew(const std::filesystem::path& path, FileHandle& out) override {
    return Open(path, O_WRONLY | O_CREAT | O_EXCL, out);
  }

  std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) override {
    return Open(path, O_WRONLY | O_TRUNC | O_CREAT, out);
  }

  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(Fd(file), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::error_code Sync(FileHandle file) override {
    return ::fsync(Fd(file)) == 0 ? std::error_code{} : LastError();
  }

  std::error_code Close(FileHandle file) override {
    // POSIX leaves the descriptor closed even when close reports an error.
    return ::close(Fd(file)) == 0 || errno == EINTR ? std::error_code{} : LastError();
  }

  std::error_code SyncFolder(const std::filesystem::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
#ifdef __linux__
    // One flush of the whole file system costs far less than one per file.
    const int result = ::syncfs(fd);
#else
    ::sync();
    const int result = ::fsync(fd);
#endif
    const std::error_code error = result == 0 ? std::error_code{} : LastError();
    ::close(fd);
    return error;
  }

  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    out = {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return LastError();
      out.danglingLink = ::lstat(path.c_str(), &info) == 0;
      return {};
    }
    out.exists = true;
    out.writable = ::access(path.c_str(), W_OK) == 0;
    out.regular = S_ISREG(info.st_mode);
    out.size = static_cast<std::uint64_t>(info.st_size);
    return {};
  }

  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return LastError();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const std::error_code error = errno ? LastError() : std::error_code{};
    ::closedir(dir);
    return error;
  }

  std::error_code Truncate(const std::filesystem::path& path, std::uint64_t size) override {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? std::error_code{} : LastError();
  }

  std::error_code Remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return LastError();
    SyncParent(path);
    return {};
  }

  // An advisory lock on the folder itself: it creates nothing, and the
  // system drops it when the process ends, however it ends.
  std::error_code Lock(const std::filesystem::path& folder, FileHandle& out) override {
    out = kNoFile;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    int result;
    do {
      result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const std::error_code error =
          errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy) : LastError();
      ::close(fd);
      return error;
    }
    out = fd;
    return {};
  }

  std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    struct stat replaced {};
    if (::stat(to.c_str(), &replaced) == 0 && ::chmod(from.c_str(), replaced.st_mode & 07777) != 0) {
      return LastError();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    SyncParent(to);
    return {};
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem real;
  return real;
}

}  // namespace varnick
