// The history repair: mends the structure of data files the checker found
// broken (blank lines, a day merged twice, days out of order, a last line
// without its line end, and with the transit folder a missed day), never a
// price. A repair is one journaled change under the merge lock, like a
// merge: all of it or nothing, rolled back when cut off, and undone by the
// undo of the last merge. Plain C++20, no Qt.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"
#include "varnick/history_check.h"

namespace varnick {

// One change a repair makes, at a line of the file as it is before it.
struct RepairChange {
  std::string file;            // as the findings call it ("Datafile/ZB.txt")
  std::size_t line = 0;        // the line it points at, from 1
  std::string detail;          // "removes lines 4126-4127 (08/21/2000 repeated)"
};

// "Datafile/ZB.txt:4127: note: repair: removes lines 4126-4127 (08/21/2000
// repeated)", in the form of FindingText; control bytes written as \xNN.
std::string RepairChangeText(const RepairChange& change);

// A missed day's lines put in at their place in date order: before the
// first record of a later day (after the lines that are no record and
// follow the record before), at the end when there is none. Each added
// line ends with CR LF, and so does a last line that had no line end. The
// days may come in any order; their lines keep theirs.
std::string InsertDays(std::string_view bytes, std::span<const TransitDay* const> days);

struct FileRepair {
  std::string bytes;                  // the file as the repair leaves it
  std::vector<RepairChange> changes;  // none: the file is left as it is
};

// What a repair does to one data file, given its bytes, the findings the
// checker made of them, and the transit days it was given (for the days
// missed). `name` is what the changes call the file.
FileRepair PlanFileRepair(std::string_view name, std::string_view bytes, std::span<const Finding> findings,
                          std::span<const TransitDay> transitDays = {});

// --------------------------------------------------------- a whole folder

struct RepairOptions {
  // Only the data files of these symbols, matched with the symbol file's
  // without regard to case; every listed symbol's when empty.
  std::vector<std::string> symbols;
  // The transit folder as the user typed it, for the missed days; empty:
  // none.
  std::string transitFolder;
  // Say what would be changed, change nothing.
  bool dryRun = false;
};

enum class RepairOutcome {
  Done,                // repaired (or, for a dry run, planned); see `left`
  SymbolFileNotFound,
  SymbolNotListed,     // a symbol asked for is not in the symbol file
  Failed,              // nothing was changed: see the cause
};

struct RepairResult {
  RepairOutcome outcome = RepairOutcome::Done;
  std::string cause;
  // A failed repair left part of its change in place, as the cause says
  // (a file another program changed meanwhile); otherwise nothing changed.
  bool leftChanged = false;
  std::string notice;                 // as UpdateResult::notice
  std::vector<std::string> remarks;   // transit days left out, and why
  std::vector<RepairChange> changes;  // made, or for a dry run those it would make
  // The errors that are left (or would be) in the files as repaired,
  // which no repair mends for certain: a line that is no record, a bad
  // print. Their lines are those of the files as repaired.
  std::vector<Finding> left;
  std::size_t files = 0;    // data files looked at
  std::size_t changed = 0;  // of those, repaired (or to be)
};

// Repairs the data files of the listed symbols in one session under the
// merge lock: each is read, checked and planned first, then all those that
// change are rewritten at once, or none. A repair that changes something
// replaces the undo record of the last merge: --undo then takes back the
// repair, and the merge before it can no longer be undone. The last-update
// file is left as it is.
RepairResult RepairHistory(const EngineContext& context, const RepairOptions& options);

}  // namespace varnick
