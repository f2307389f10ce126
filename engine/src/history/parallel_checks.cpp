/*
 * Checks histories on worker threads while the caller keeps reading: Add appends slots that Work
 * takes by index, Next takes them back only from the front once done, and Blank and GiveBack
 * recycle File objects. One mutex guards the slots, the index, the spares and the stop flag.
 */
#include "parallel_checks.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace varnick {

ParallelChecks::ParallelChecks(std::size_t workers) {
  try {
    // If a thread cannot start, the loop stops there; with none started, Add checks each file
    // itself.
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system has no thread to spare: the ones started do the work.
  }
}

ParallelChecks::~ParallelChecks() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::size_t ParallelChecks::WorkersForThisMachine() {
  constexpr std::size_t kMostWorkers = 4;
  // hardware_concurrency may report 0, hence the floor of 1; 8 cores give 4 workers, 2 give 2.
  return std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMostWorkers);
}

std::unique_ptr<ParallelChecks::File> ParallelChecks::Blank() {
  const std::lock_guard lock(mutex_);
  if (spare_.empty()) return std::make_unique<File>();
  std::unique_ptr<File> file = std::move(spare_.back());
  spare_.pop_back();
  return file;
}

void ParallelChecks::GiveBack(std::unique_ptr<File> file) {
  // clear keeps each buffer's capacity, so a reused File seldom allocates again.
  file->name.clear();
  file->entry.clear();
  file->bytes.clear();
  file->days.clear();
  file->unreadable.reset();
  file->check = {};
  file->failure = nullptr;
  const std::lock_guard lock(mutex_);
  spare_.push_back(std::move(file));
}

void ParallelChecks::Check(File& file) noexcept {
  if (file.unreadable) return;
  try {
    // Set at check time, after `days` is filled, so the options see this file's days.
    file.options.transitDays = file.days;
    file.check = CheckHistory(file.name, file.bytes, file.options);
  } catch (...) {
    file.failure = std::current_exception();
  }
}

void ParallelChecks::Add(std::unique_ptr<File> file) {
  if (workers_.empty()) {
    Check(*file);
    const std::lock_guard lock(mutex_);
    slots_.push_back({std::move(file), true});
    // This slot is done and no worker will reach it, so the index moves past it.
    ++nextToCheck_;
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    slots_.push_back({std::move(file), false});
  }
  work_.notify_one();
}

void ParallelChecks::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || nextToCheck_ < slots_.size(); });
    if (stopping_) return;
    // A slot stays where it is while it is checked: only the caller takes
    // slots off the front, and only those that are done.
    Slot& slot = slots_[nextToCheck_++];
    File& file = *slot.file;
    lock.unlock();
    // Checked without the lock so the caller can add and take files meanwhile; deque push_back
    // leaves references to existing slots valid.
    Check(file);
    lock.lock();
    slot.done = true;
    done_.notify_all();
  }
}

std::unique_ptr<ParallelChecks::File> ParallelChecks::Next(bool wait) {
  std::unique_lock lock(mutex_);
  if (slots_.empty()) return nullptr;
  if (wait) {
    done_.wait(lock, [this] { return slots_.front().done; });
  } else if (!slots_.front().done) {
    return nullptr;
  }
  std::unique_ptr<File> file = std::move(slots_.front().file);
  slots_.pop_front();
  // The front was taken by a worker, so removing it shifts indexes down one: [A done, B, C] with 2
  // becomes [B, C] with 1, still C.
  --nextToCheck_;
  return file;
}

std::size_t ParallelChecks::InFlight() const {
  const std::lock_guard lock(mutex_);
  return slots_.size();
}

}  // namespace varnick
