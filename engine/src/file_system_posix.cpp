// The operating system's file operations on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "varnick/file_system.h"

namespace varnick {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

int Fd(FileHandle file) { return static_cast<int>(file); }

// Opens `path` relative to the folder `at` (AT_FDCWD: the current folder).
std::error_code OpenAt(int at, const char* path, int flags, int& out) {
  do {
    out = ::openat(at, path, flags | O_CLOEXEC, 0666);
  } while (out < 0 && errno == EINTR);
  return out < 0 ? LastError() : std::error_code{};
}

// Opens a file for writing. A folder needs no check: opening one for
// writing fails with EISDIR.
std::error_code OpenForWriting(int at, const char* path, int flags, FileHandle& out) {
  out = kNoFile;
  int fd = -1;
  if (std::error_code error = OpenAt(at, path, flags, fd)) return error;
  out = fd;
  return {};
}

// Opens a plain file (relative to the folder `at`) and gives its size;
// anything else is refused.
std::error_code OpenPlain(int at, const char* path, int flags, FileHandle& out, std::uint64_t& size) {
  out = kNoFile;
  int fd = -1;
  if (std::error_code error = OpenAt(at, path, flags, fd)) return error;
  struct stat info {};
  std::error_code error;
  if (::fstat(fd, &info) != 0) {
    error = LastError();
  } else if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(info.st_mode)) {
    error = make_error_code(FileError::NotRegular);
  }
  if (error) {
    ::close(fd);
    return error;
  }
  size = static_cast<std::uint64_t>(info.st_size);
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

// A file name as the system takes it: ended by a NUL. A name that holds a
// NUL itself can name no file.
class FileName {
 public:
  explicit FileName(std::string_view name) {
    ok_ = name.find('\0') == std::string_view::npos;
    if (name.size() < sizeof shortName_) {
      std::memcpy(shortName_, name.data(), name.size());
      shortName_[name.size()] = '\0';
      text_ = shortName_;
    } else {
      longName_.assign(name);
      text_ = longName_.c_str();
    }
  }
  bool ok() const { return ok_; }
  std::error_code error() const { return std::make_error_code(std::errc::invalid_argument); }
  const char* c_str() const { return text_; }

 private:
  char shortName_[64];
  std::string longName_;
  const char* text_ = shortName_;
  bool ok_ = true;
};

// Stat of `path` relative to the folder `at`.
std::error_code StatAt(int at, const char* path, FileInfo& out) {
  out = {};
  struct stat info {};
  if (::fstatat(at, path, &info, 0) != 0) {
    if (errno != ENOENT) return LastError();
    out.danglingLink = ::fstatat(at, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
    return {};
  }
  out.exists = true;
  out.writable = ::faccessat(at, path, W_OK, 0) == 0;
  out.regular = S_ISREG(info.st_mode);
  out.size = static_cast<std::uint64_t>(info.st_size);
  return {};
}

class PosixFileSystem final : public FileSystem {
 public:
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a plain file.
  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    std::uint64_t size = 0;
    return OpenPlain(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK, out, size);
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

  std::error_code OpenNew(const std::filesystem::path& path, FileHandle& out) override {
    return OpenForWriting(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL, out);
  }

  // O_NONBLOCK: a FIFO put in a file's place fails at once rather than
  // waiting for a reader.
  std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) override {
    return OpenForWriting(AT_FDCWD, path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NONBLOCK, out);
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

  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    constexpr std::size_t kMostAtOnce = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec vectors[kMostAtOnce];
    while (!pieces.empty()) {
      const std::size_t count = std::min(pieces.size(), kMostAtOnce);
      for (std::size_t i = 0; i < count; ++i) {
        vectors[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
      }
      const ssize_t n = ::writev(Fd(file), vectors, static_cast<int>(count));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      // A short write leaves the rest of a piece, and the pieces after it.
      auto left = static_cast<std::size_t>(n);
      std::size_t done = 0;
      while (done < count && left >= pieces[done].size()) left -= pieces[done++].size();
      if (done < count && left > 0) {
        const std::string_view rest = pieces[done].substr(left);
        if (std::error_code error = Write(file, rest.data(), rest.size())) return error;
        ++done;
      }
      pieces = pieces.subspan(done);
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

  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    out = kNoFile;
    int fd = -1;
    if (std::error_code error = OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY, fd)) return error;
    out = fd;
    return {};
  }

  std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) override {
    const FileName file(name);
    return file.ok() ? StatAt(Fd(folder), file.c_str(), out) : file.error();
  }

  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) rather than
  // waiting for one.
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               std::uint64_t& size) override {
    out = kNoFile;
    const FileName file(name);
    if (!file.ok()) return file.error();
    const std::error_code error = OpenPlain(Fd(folder), file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK, out, size);
    return error == std::errc::no_such_device_or_address ? make_error_code(FileError::NotRegular) : error;
  }

  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    out = kNoFile;
    const FileName file(name);
    return file.ok() ? OpenForWriting(Fd(folder), file.c_str(), O_WRONLY | O_CREAT | O_EXCL, out) : file.error();
  }

  // One flush per file system: on Linux one flush of a whole file system
  // costs far less than one per file.
  std::error_code SyncFolders(std::span<const std::filesystem::path> folders) override {
    std::set<dev_t> flushed;
    for (const std::filesystem::path& folder : folders) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return LastError();
      struct stat info {};
      int result = ::fstat(fd, &info);
      if (result == 0 && flushed.insert(info.st_dev).second) {
#ifdef __linux__
        result = ::syncfs(fd);
#else
        ::sync();
        result = ::fsync(fd);
#endif
      }
      const std::error_code error = result == 0 ? std::error_code{} : LastError();
      ::close(fd);
      if (error) return error;
    }
    return {};
  }

  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    return StatAt(AT_FDCWD, path.c_str(), out);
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

void AllowManyOpenFiles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace varnick
