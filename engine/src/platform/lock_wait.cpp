/*
 * Takes a folder lock, and while another holder keeps it busy, retries for up to a bounded time.
 * gaveUp_ records whether the result finally returned was still "busy".
 */
#include "varnick/lock_wait.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace varnick {

std::error_code LockWaitingFileSystem::LockIn(FileHandle folder, FileHandle& out) {
  gaveUp_ = false;
  std::error_code error = FileSystemWrapper::LockIn(folder, out);
  // Any result other than busy is returned at once, success included, and leaves gaveUp_ false. A
  // busy lock with no positive bound is returned at once with gaveUp_ set.
  if (error != std::errc::device_or_resource_busy || wait_.bound <= std::chrono::milliseconds::zero()) {
    gaveUp_ = error == std::errc::device_or_resource_busy;
    return error;
  }
  if (wait_.waiting) wait_.waiting();
  const LockWait::Clock::time_point deadline = wait_.now() + wait_.bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wait_.now());
    if (left <= std::chrono::milliseconds::zero()) break;
    // Each pause is the time left, held between 1 ms and the interval. With 250 ms left and a 100
    // ms interval it waits 100 ms; with 40 ms left it waits 40 ms.
    const std::chrono::milliseconds pause = std::clamp(left, std::chrono::milliseconds(1), wait_.interval);
    if (wait_.pause) {
      // A pause callback that returns false ends the wait early, which counts as giving up.
      if (!wait_.pause(pause)) break;
    } else {
      std::this_thread::sleep_for(pause);
    }
    error = FileSystemWrapper::LockIn(folder, out);
    if (error != std::errc::device_or_resource_busy) return error;
  }
  gaveUp_ = true;
  return error;
}

}  // namespace varnick
