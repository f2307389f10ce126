// Waiting for the merge lock. Two merges into one Dorvane folder never run
// together; one that finds the lock held may wait for the other to finish
// instead of failing at once (the window's Update pressed while the
// scheduled merge runs, say). The wait is a file system whose LockIn tries
// again, up to a bound, so that every command's session waits alike.
#pragma once

#include <chrono>
#include <functional>

#include "varnick/file_system_wrapper.h"

namespace varnick {

struct LockWait {
  using Clock = std::chrono::steady_clock;

  // How long to wait for the lock at most; zero fails at once.
  std::chrono::milliseconds bound{0};
  // How long to pause between two tries.
  std::chrono::milliseconds interval{100};
  // The clock, and the pause between tries; tests hand their own. The pause
  // gives false when the wait is to end now (its window is closing).
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<bool(std::chrono::milliseconds)> pause;  // default: sleeps, never ends the wait
  // Told once, when the lock is found held and the wait begins.
  std::function<void()> waiting;
};

class LockWaitingFileSystem final : public FileSystemWrapper {
 public:
  LockWaitingFileSystem(FileSystem& target, LockWait wait) : FileSystemWrapper(target), wait_(std::move(wait)) {}

  // As the target's, but while another holds the lock it tries again until
  // the bound has passed (or the pause ends the wait), and only then gives
  // errc::device_or_resource_busy.
  std::error_code LockIn(FileHandle folder, FileHandle& out) override;
  // Only the lock waits; the listing is the target's own, streamed as it is.
  std::error_code ListEachIn(FileHandle folder, const EachName& each) override {
    return target().ListEachIn(folder, each);
  }

  // The last LockIn gave up because another held the lock.
  bool gaveUp() const { return gaveUp_; }

 private:
  LockWait wait_;
  bool gaveUp_ = false;
};

}  // namespace varnick
