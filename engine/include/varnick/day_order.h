// The order of merged days: how a transit file stands to the one merged
// last, and which files of a folder are still to be merged. Plain C++20, no
// Qt.
#pragma once

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"
#include "varnick/transit_date.h"

namespace varnick {

// Transit file paths ordered oldest first by the date stamps of their names;
// paths of the same day keep their given order. Fails, naming the path,
// when a stamp is not a real date.
Result<std::vector<std::string>> OrderByDate(std::vector<std::string> paths);

// ------------------------------------------------------------- the guard

// How a transit file stands to the one merged last.
enum class Sequence { Next, SameDay, Older };

struct SequenceCheck {
  Sequence sequence = Sequence::Next;
  std::string lastMerged;  // the last-update file's item, when one was read
};

// Compares the date stamp with the last merged file. Next whenever there is
// nothing to compare: no readable last-update file, or either side not a
// real date.
SequenceCheck CheckSequence(const EngineContext& context, std::string_view dateStamp);

// --------------------------------------------------------------- catch-up

struct CatchUpPlan {
  enum class Status {
    Ready,            // `files` are to be merged, oldest first (maybe none)
    FolderUnreadable, // the transit folder can't be listed
    NoStartingPoint,  // the last merged file is unknown and history exists
  };
  Status status = Status::Ready;
  std::vector<std::filesystem::path> files;
  std::string cause;  // why, when not Ready
};

// The transit files (mmddyyyy.txt) of `folder` dated after the last merged
// one, oldest first; of names of the same day only the first by byte order.
// Without a readable last-update file every transit file, but only while the
// data folder holds no file yet; a last-update item that is not a transit
// file name gives no starting point either.
// Every name of that form counts, whatever it is: a day that can't be read
// fails its merge, and so stops a catch-up there. Planned under the merge
// lock, after whatever was interrupted was rolled back.
CatchUpPlan PlanCatchUp(const EngineContext& context, const std::filesystem::path& folder);

struct CatchUpProgress {
  // Before each file's merge: the file, its place (from 0) and how many.
  std::function<void(const std::filesystem::path&, std::size_t, std::size_t)> starting;
  // After it; false stops the catch-up (its outcome could not be told).
  std::function<bool(const std::filesystem::path&, const UpdateResult&)> finished;
};

struct CatchUpResult {
  CatchUpPlan plan;       // what was to be merged, or why nothing could be
  std::size_t merged = 0;  // merges run (the last may have failed)
  // The merge that failed, and stopped the catch-up (or the session that
  // could not be opened, as a failed merge).
  std::optional<UpdateResult> failure;
  std::string notice;  // what opening the session finished first
};

// The whole catch-up as one session under the merge lock: whatever was
// interrupted is finished first, then the plan is made, then each file is
// merged oldest first, each completely or not at all, each refused unless
// it is newer than the last merged one; the first failure stops the rest.
// A missing Datafile folder is created first, as for a merge with
// UpdateOptions::makeDataFolder.
CatchUpResult CatchUp(const EngineContext& context, const std::filesystem::path& folder,
                      const CatchUpProgress& progress);

}  // namespace varnick
