// The history check of many files on every core: the caller's thread reads
// each file (so every file operation stays on it, in order) and hands it
// in; worker threads check the files handed in meanwhile; the checks come
// back in the order the files were handed in. A few files are held at a
// time, and their buffers are reused, as one buffer was when the files
// were checked one after the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "varnick/history_check.h"

namespace varnick {

class ParallelChecks {
 public:
  struct File {
    std::string name;   // as the findings call it
    std::string entry;  // its name in the data folder
    std::string bytes;
    std::vector<TransitDay> days;
    HistoryCheckOptions options;              // transitDays: set to `days` when checked
    std::optional<std::string> unreadable;    // why it could not be read: nothing to check
    HistoryCheck check;
    std::exception_ptr failure;  // what the check threw (out of memory)
  };

  // Checks with up to `workers` threads; with none (or when the system
  // gives none) each file is checked when it is handed in.
  explicit ParallelChecks(std::size_t workers);
  ParallelChecks(const ParallelChecks&) = delete;
  ParallelChecks& operator=(const ParallelChecks&) = delete;
  // Files still in flight are dropped unchecked.
  ~ParallelChecks();

  // A file to fill and hand in: one given back, its buffers kept, or new.
  std::unique_ptr<File> Blank();
  // Hands `file` in to be checked.
  void Add(std::unique_ptr<File> file);
  // The first file handed in that has not been taken yet, once it is
  // checked; nullptr when none is in flight. With `wait` false, nullptr
  // also while it is still being checked.
  std::unique_ptr<File> Next(bool wait);
  // Gives a file taken back for reuse.
  void GiveBack(std::unique_ptr<File> file);
  // How many files were handed in and not taken yet.
  std::size_t InFlight() const;
  // How many may be in flight before the caller should take one.
  std::size_t MostInFlight() const { return workers_.size() + 1; }

  // The workers this machine is worth: one per core, at most a few.
  static std::size_t WorkersForThisMachine();

 private:
  struct Slot {
    std::unique_ptr<File> file;
    bool done = false;
  };

  static void Check(File& file) noexcept;
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable work_;  // a file to check, or stop
  std::condition_variable done_;  // a file was checked
  std::deque<Slot> slots_;        // handed in, in order
  std::size_t nextToCheck_ = 0;   // index into slots_ of the first not yet taken by a worker
  bool stopping_ = false;
  std::vector<std::unique_ptr<File>> spare_;
  std::vector<std::thread> workers_;
};

}  // namespace varnick
