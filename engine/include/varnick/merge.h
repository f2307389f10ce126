// Merging a transit file: its outcomes, their messages, and the run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/finding.h"
#include "varnick/store.h"

namespace varnick {

// ---------------------------------------------------------------- messages

inline constexpr std::string_view kUpdateCompleted = "Update completed";
inline constexpr std::string_view kSymbolFileNotFound = "Symbol file not found!";
inline constexpr std::string_view kUpdateFileNotFound = "Update file not found!";
inline constexpr std::string_view kLastUpdNotFound = "Lastupd.txt not found!";
inline constexpr std::string_view kLastUpdatePrefix = "Last update file - ";
inline constexpr std::string_view kAlreadyMerged = "Already merged";
inline constexpr std::string_view kOlderThanLast = "Older than the last merged file";

// ---------------------------------------------------------------- the run

enum class Outcome {
  Completed,
  SymbolFileNotFound,
  // Anything else that stopped the run before it changed a file, or after
  // it took back what it changed: "Update file not found!", whatever the
  // cause.
  Failed,
  // Refused by the day check, nothing changed: the file is of the day
  // merged last, or older (`lastMerged` names the one merged last).
  AlreadyMerged,
  OlderThanLast,
};

// How a run treats a transit file that is not newer than the one merged
// last. The check is made under the merge lock, after whatever was
// interrupted has been rolled back, so it sees the last merge that stands.
struct UpdateOptions {
  // Merge it anyway ("again").
  bool again = false;
  // With `again`: merge it only while the last merged file is still this
  // one, the one the user was asked about; otherwise refuse, so that the
  // user can be asked again. Unset: whatever was merged last.
  std::optional<std::string> agreedLastMerged;
  // Create the Datafile folder, under the merge lock, when the symbol file
  // exists and nothing at all stands at the folder's name (a link there,
  // even one to nothing, is left as it is, and the merge tells what is
  // wrong). Otherwise a missing Datafile folder fails the run.
  bool makeDataFolder = false;
  // Check the lines the run appends against the lines each data file ended
  // with (UpdateResult::appendedFindings), for a caller that shows what it
  // finds: it reads each new line back, which costs a merge of many lines
  // a noticeable share of its time.
  bool checkAppended = false;
  // No check at all: the run merges whatever it is given.
  static UpdateOptions Unchecked() { return {true, std::nullopt, false}; }
};

struct UpdateResult {
  Outcome outcome = Outcome::Completed;
  std::string cause;  // empty on success; otherwise what exactly went wrong
  // A completed run: one line on what it merged, such as "3 of 4 symbols
  // merged, 1,520 lines; no rows for XX".
  std::string summary;
  // Set when the run first rolled back a merge that had been cut off:
  // "rolled back an interrupted merge of 08202000.txt: merge it again".
  std::string notice;
  // For AlreadyMerged and OlderThanLast: the last-update file's item.
  std::string lastMerged;
  // A completed run with UpdateOptions::checkAppended: what a check of the
  // lines it appended found against
  // the lines each data file ended with (a day out of order, a day merged
  // twice, a bad print). Lines count from the first line appended to the
  // file. Never a reason to fail the run.
  std::vector<Finding> appendedFindings;

  bool ok() const { return outcome == Outcome::Completed; }
  // The text the progress label holds at the end of the run.
  std::string_view Message() const;
};

// Receives each progress text of a run; the last one is the outcome.
using Progress = std::function<void(std::string_view)>;

// Merges the transit file into the data files and records it in the
// last-update file. A failed run leaves every data file and the
// last-update file exactly as they were. Without options, the run merges
// whatever it is given (UpdateOptions::Unchecked).
UpdateResult RunUpdate(const EngineContext& context, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, const UpdateOptions& options = UpdateOptions::Unchecked());

}  // namespace varnick
