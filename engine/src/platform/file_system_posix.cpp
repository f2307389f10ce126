// The operating system's file operations on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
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

// The path an open descriptor stands for, as the kernel knows it.
bool PathOfDescriptor(int fd, std::string& out) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  out.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// The file a link in `at` leads to, opened only when it lies inside `at`:
// resolved by hand, for kernels without openat2 and for absolute links.
// The link is followed to an O_PATH descriptor, which opens nothing;
// where that lies is checked, and only then is the file opened through it.
std::error_code OpenBeneathByHand(int at, const char* name, int flags, int& out) {
  int where = -1;
  if (std::error_code error = OpenAt(at, name, O_PATH, where)) return error;
  std::string folder;
  std::string file;
  std::error_code error;
  if (!PathOfDescriptor(at, folder) || !PathOfDescriptor(where, file)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  } else if (folder != "/" && !(file.size() > folder.size() + 1 && file.starts_with(folder) &&
                                file[folder.size()] == '/')) {
    error = make_error_code(FileError::LeadsOutside);
  } else {
    error = OpenAt(AT_FDCWD, ("/proc/self/fd/" + std::to_string(where)).c_str(), flags, out);
  }
  ::close(where);
  return error;
}

// Opens `name` in the folder `at`, following a link only while it stays
// inside that folder.
std::error_code OpenBeneath(int at, const char* name, int flags, int& out) {
  out = -1;
#ifdef __linux__
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, at, name, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    out = static_cast<int>(fd);
    return {};
  }
  // EXDEV: the way out of the folder, or an absolute link, which may still
  // lead back inside. ENOSYS and EPERM: no openat2 here, or not allowed.
  if (errno != EXDEV && errno != ENOSYS && errno != EPERM) return LastError();
#endif
  return OpenBeneathByHand(at, name, flags, out);
}

// Opens `name` in the folder `at` as `links` allows.
std::error_code OpenIn(int at, const char* name, int flags, Links links, int& out) {
  if (links == Links::Beneath) return OpenBeneath(at, name, flags, out);
  const std::error_code error = OpenAt(at, name, flags | O_NOFOLLOW, out);
  return error == std::errc::too_many_symbolic_link_levels ? make_error_code(FileError::IsLink) : error;
}

FileId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Refuses anything but a plain file, and gives its size and identity;
// closes `fd` when it refuses.
std::error_code CheckPlain(int fd, OpenFileInfo& opened) {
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
  opened = {static_cast<std::uint64_t>(info.st_size), IdOf(info)};
  return {};
}

// Opens a plain file (relative to the folder `at`) and gives its size;
// anything else is refused.
std::error_code OpenPlain(int at, const char* path, int flags, FileHandle& out, OpenFileInfo& opened) {
  out = kNoFile;
  int fd = -1;
  if (std::error_code error = OpenAt(at, path, flags, fd)) return error;
  if (std::error_code error = CheckPlain(fd, opened)) return error;
  out = fd;
  return {};
}

// The same for a file in an open folder, as `links` allows. A FIFO without
// a reader fails to open for writing (ENXIO): not a plain file either.
std::error_code OpenPlainIn(int at, const char* name, int flags, Links links, FileHandle& out,
                            OpenFileInfo& opened) {
  out = kNoFile;
  int fd = -1;
  if (std::error_code error = OpenIn(at, name, flags, links, fd)) {
    return error == std::errc::no_such_device_or_address ? make_error_code(FileError::NotRegular) : error;
  }
  if (std::error_code error = CheckPlain(fd, opened)) return error;
  out = fd;
  return {};
}

// Makes a change to an open folder's entries (a new, renamed or removed
// name) durable. Best effort: the change itself has already been made.
void SyncFolderEntries(int folder) { ::fsync(folder); }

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

// Stat of `path` relative to the folder `at`: a link is reported as one,
// and described by what it leads to.
std::error_code StatAt(int at, const char* path, FileInfo& out) {
  out = {};
  struct stat info {};
  if (::fstatat(at, path, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::error_code{} : LastError();
  }
  if (S_ISLNK(info.st_mode)) {
    out.link = true;
    if (::fstatat(at, path, &info, 0) != 0) {
      if (errno != ENOENT) return LastError();
      out.danglingLink = true;
      return {};
    }
  }
  out.exists = true;
  out.writable = ::faccessat(at, path, W_OK, 0) == 0;
  out.regular = S_ISREG(info.st_mode);
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.id = IdOf(info);
  return {};
}

// The names in the folder `dir` (a descriptor it takes over), each to
// `each` as it is read.
std::error_code ListFolder(DIR* dir, const FileSystem::EachName& each) {
  if (!dir) return LastError();
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, &::closedir);
  for (;;) {
    errno = 0;  // readdir tells the end from an error only by it
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  return errno ? LastError() : std::error_code{};
}

std::error_code ListFolder(DIR* dir, std::vector<std::string>& names) {
  names.clear();
  return ListFolder(dir, [&names](std::string_view name) { names.emplace_back(name); });
}

class PosixFileSystem final : public FileSystem {
 public:
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a plain file.
  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    OpenFileInfo opened;
    return OpenPlain(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK, out, opened);
  }

  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    OpenFileInfo opened;
    const std::error_code error = Describe(file, opened);
    out = opened.size;
    return error;
  }

  std::error_code Describe(FileHandle file, OpenFileInfo& out) override {
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0) return LastError();
    out = {static_cast<std::uint64_t>(info.st_size), IdOf(info)};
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

  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    ssize_t n;
    do {
      n = ::pread(Fd(file), buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return {};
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

  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    return StatAt(AT_FDCWD, path.c_str(), out);
  }

  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return ListFolder(::opendir(folder.c_str()), names);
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

  std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) override {
    names.clear();
    return ListEachIn(folder, [&names](std::string_view name) { names.emplace_back(name); });
  }

  std::error_code ListEachIn(FileHandle folder, const EachName& each) override {
    int fd = -1;
    if (std::error_code error = OpenAt(Fd(folder), ".", O_RDONLY | O_DIRECTORY, fd)) return error;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return ListFolder(dir, each);
  }

  std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) override {
    out = kNoFile;
    const FileName file(name);
    if (!file.ok()) return file.error();
    OpenFileInfo opened;
    return OpenPlainIn(Fd(folder), file.c_str(), O_RDONLY | O_NONBLOCK, links, out, opened);
  }

  // Opened for reading too, so that the last byte can be looked at.
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    out = kNoFile;
    const FileName file(name);
    if (!file.ok()) return file.error();
    return OpenPlainIn(Fd(folder), file.c_str(), O_RDWR | O_APPEND | O_NONBLOCK, Links::Beneath, out, info);
  }

  // O_EXCL with O_CREAT fails on any entry at the name, a link (even to
  // nothing) included, without following it.
  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    out = kNoFile;
    const FileName file(name);
    if (!file.ok()) return file.error();
    return OpenForWriting(Fd(folder), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, out);
  }

  // O_NONBLOCK: a FIFO put in a file's place fails at once rather than
  // waiting for a reader.
  std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    out = kNoFile;
    const FileName file(name);
    if (!file.ok()) return file.error();
    OpenFileInfo opened;
    return OpenPlainIn(Fd(folder), file.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK, Links::Refuse, out, opened);
  }

  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    FileHandle file = kNoFile;
    const FileName named(name);
    if (!named.ok()) return named.error();
    OpenFileInfo before;
    if (std::error_code error =
            OpenPlainIn(Fd(folder), named.c_str(), O_WRONLY | O_NONBLOCK, Links::Beneath, file, before)) {
      return error;
    }
    const std::error_code error = ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? std::error_code{} : LastError();
    ::close(Fd(file));
    return error;
  }

  // mkdirat never follows a link in the name's place: it fails with EEXIST.
  std::error_code CreateFolderIn(FileHandle folder, std::string_view name) override {
    const FileName file(name);
    if (!file.ok()) return file.error();
    return ::mkdirat(Fd(folder), file.c_str(), 0777) == 0 ? std::error_code{} : LastError();
  }

  std::error_code RemoveIn(FileHandle folder, std::string_view name) override {
    const FileName file(name);
    if (!file.ok()) return file.error();
    if (::unlinkat(Fd(folder), file.c_str(), 0) != 0) return LastError();
    SyncFolderEntries(Fd(folder));
    return {};
  }

  std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) override {
    const FileName source(from);
    const FileName target(to);
    if (!source.ok() || !target.ok()) return source.error();
    struct stat moved {};
    struct stat replaced {};
    if (::fstatat(Fd(folder), source.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    if (S_ISLNK(moved.st_mode)) return make_error_code(FileError::IsLink);
    if (::fstatat(Fd(folder), target.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(replaced.st_mode)) return make_error_code(FileError::IsLink);
      if (S_ISREG(replaced.st_mode) && S_ISREG(moved.st_mode) &&
          ::fchmodat(Fd(folder), source.c_str(), replaced.st_mode & 07777, 0) != 0) {
        return LastError();
      }
    }
    if (::renameat(Fd(folder), source.c_str(), Fd(folder), target.c_str()) != 0) return LastError();
    SyncFolderEntries(Fd(folder));
    return {};
  }

  // One flush per file system: on Linux one flush of a whole file system
  // costs far less than one per file.
  std::error_code SyncFolders(std::span<const FileHandle> folders) override {
    std::set<dev_t> flushed;
    for (const FileHandle folder : folders) {
      struct stat info {};
      if (::fstat(Fd(folder), &info) != 0) return LastError();
      if (!flushed.insert(info.st_dev).second) continue;
#ifdef __linux__
      const int result = ::syncfs(Fd(folder));
#else
      ::sync();
      const int result = ::fsync(Fd(folder));
#endif
      if (result != 0) return LastError();
    }
    return {};
  }

  // An advisory lock on the folder itself: it creates nothing, and the
  // system drops it when the process ends, however it ends.
  std::error_code LockIn(FileHandle folder, FileHandle& out) override {
    out = kNoFile;
    int fd = -1;
    if (std::error_code error = OpenAt(Fd(folder), ".", O_RDONLY | O_DIRECTORY, fd)) return error;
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

  // Half of what is left of the limit once the run's own few files are
  // counted.
  std::size_t SpareHandles() override {
    constexpr rlim_t kReserved = 16;
    constexpr rlim_t kMost = 1 << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t allowed = std::min(limit.rlim_cur, kMost);
    return allowed > kReserved ? static_cast<std::size_t>((allowed - kReserved) / 2) : 0;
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
