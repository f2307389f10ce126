// Which flushes the real file operations ask of the system. On Linux the
// test program stands in for fsync and syncfs (flush_witness.cpp): while
// flushes are watched, each call is recorded instead of done (no test needs
// a real flush of the disk, and each costs more than the rest of a test
// case); otherwise it is passed on. Elsewhere nothing is watched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace varnick::testing {

struct SeenFlush {
  bool wholeFileSystem = false;  // syncfs: everything on the file system of `device`
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // fsync: the file or folder flushed
};

#ifdef VARNICK_FLUSH_WITNESS
inline constexpr bool kFlushesWatched = true;
// Records the flushes into `into` from now on (nullptr: does them again);
// gives where they went before.
std::vector<SeenFlush>* WatchFlushes(std::vector<SeenFlush>* into);
// Whether the flush made `path` durable: a flush of that file or folder, or
// of its whole file system.
bool IsFlushOf(const SeenFlush& flush, const std::filesystem::path& path);
#else
inline constexpr bool kFlushesWatched = false;
inline std::vector<SeenFlush>* WatchFlushes(std::vector<SeenFlush>*) { return nullptr; }
inline bool IsFlushOf(const SeenFlush&, const std::filesystem::path&) { return false; }
#endif

}  // namespace varnick::testing
