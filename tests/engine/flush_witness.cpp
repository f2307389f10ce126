// Stands in for the system's fsync and syncfs in the test program: the
// engine's file operations call these, not the C library's.
#include "flush_witness.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace varnick::testing {
namespace {

std::vector<SeenFlush>* watched = nullptr;

int Seen(int fd, bool wholeFileSystem) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  watched->push_back(
      {wholeFileSystem, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
  return 0;
}

}  // namespace

std::vector<SeenFlush>* WatchFlushes(std::vector<SeenFlush>* into) { return std::exchange(watched, into); }

bool IsFlushOf(const SeenFlush& flush, const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != flush.device) return false;
  return flush.wholeFileSystem || static_cast<std::uint64_t>(info.st_ino) == flush.inode;
}

}  // namespace varnick::testing

extern "C" int fsync(int fd) {
  if (!varnick::testing::watched) return static_cast<int>(::syscall(SYS_fsync, fd));
  return varnick::testing::Seen(fd, false);
}

extern "C" int syncfs(int fd) noexcept {
  if (!varnick::testing::watched) return static_cast<int>(::syscall(SYS_syncfs, fd));
  return varnick::testing::Seen(fd, true);
}
