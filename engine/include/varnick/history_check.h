// The history checker: finds what has gone wrong in a data file over the
// years (a day merged twice, days out of order, a missed day, a hand edit,
// a bad print) and says where, one finding per line of output, in the form
// compilers use. Plain C++20, no Qt; it reads nothing itself: the caller
// passes the bytes of each file.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/transit_date.h"
#include "varnick/engine.h"
#include "varnick/finding.h"
#include "varnick/result.h"

namespace varnick {

// One day of the user's transit folder, as the merge turns it into lines
// of one symbol's data file.
struct TransitDay {
  TransitDate date;
  std::string name;                // the transit file's name, for the findings ("08212000.txt")
  std::vector<std::string> lines;  // without line ends, in row order; none: no row of the symbol
  // With no line: the key of rows that differ from the symbol only in case
  // ("zb" for ZB), which the merge does not take; empty when there are none.
  std::string rowsOfOtherCase;
};

struct HistoryCheckOptions {
  // The day of the last merged transit file, when known: no line may be later.
  std::optional<TransitDate> lastMerged;
  // The days of the transit folder, any order, one entry per date. A day in
  // neither the history nor here is not reported. A day with rows but no
  // line is missed only from the history's first day up to the last merged
  // day (its own last day when that is not given): before its first day the
  // symbol was not followed yet. Leave them out for a symbol no longer
  // listed. Kept by the caller.
  std::span<const TransitDay> transitDays;
  // After this many findings the rest of the file is not looked at: a file
  // that is no history at all would otherwise give one for every line.
  std::size_t mostFindings = std::numeric_limits<std::size_t>::max();
};

struct HistoryCheck {
  std::vector<Finding> findings;  // in line order
  std::size_t lines = 0;          // lines of the file, blank ones included
};

// Checks one data file's bytes in one pass (plus one look at each day of
// `options.transitDays`). A day is every record of its date: lines that are
// blank or no record among them don't split it, and in a file out of date
// order its records that stand apart are judged together (a second pass).
// `name` is what the findings call the file.
HistoryCheck CheckHistory(std::string_view name, std::string_view bytes, const HistoryCheckOptions& options = {});

// What the merge writes from one transit file for each of `symbols` (same
// order): each symbol's records, dated from `dateStamp`, without line ends.
// Rows are found and converted exactly as the merge does. Fails where a
// merge of the file would fail (a row that can't be converted for one of
// the symbols, too many rows, a UTF-16 file); such a day is best left out.
Result<std::vector<std::vector<std::string>>> TransitLinesOf(std::string_view transitBytes,
                                                             std::string_view dateStamp,
                                                             std::span<const std::string> symbols);

// Notes for the data folder as a whole: a listed symbol without a data file
// (no-history), a data file (a name ending in .txt) of no listed symbol
// (not-listed). Names are matched without regard to case, as the merge
// does. `folder` is put in front of each file name ("Datafile").
std::vector<Finding> CheckListing(std::string_view folder, std::span<const std::string> symbols,
                                  std::span<const std::string> fileNames);

// ------------------------------------------------------- a whole folder

struct HistoryCheckRequest {
  // Only the data files of these symbols, matched with the symbol file's
  // without regard to case; every listed symbol's when empty.
  std::vector<std::string> symbols;
  // The transit folder as the user typed it (a path in Windows form on
  // drive C: is mapped as the merge maps it); empty: none.
  std::string transitFolder;
  // Per file (HistoryCheckOptions::mostFindings).
  std::size_t mostFindingsPerFile = 10000;
};

enum class HistoryCheckOutcome {
  Checked,             // every file was looked at (or the caller stopped it)
  SymbolFileNotFound,
  SymbolNotListed,     // a symbol asked for is not in the symbol file
  Failed,              // nothing could be checked: see the cause
};

struct HistoryCheckRunResult {
  HistoryCheckOutcome outcome = HistoryCheckOutcome::Checked;
  std::string cause;
};

// One data file as it was checked: what the findings call it, its bytes
// and what was found in them; valid only during the call.
struct CheckedFile {
  std::string_view name;
  std::string_view bytes;
  const HistoryCheck& check;
  std::string_view entry{};                     // its name in the data folder ("ZB.txt")
  std::span<const TransitDay> transitDays{};    // the days it was checked against
};

// Where the check of a whole folder delivers what it finds, as it goes.
struct HistoryCheckSink {
  // Each data file read; false stops the check.
  std::function<bool(const CheckedFile&)> file;
  // Each finding of no file read: a data file that can't be read, the
  // notes on the folder (no-history, not-listed); false stops the check.
  std::function<bool(const Finding&)> finding;
  // What is no finding but worth telling: a merge rolled back first, a
  // transit day left out and why.
  std::function<void(std::string_view)> notice;
};

// Checks the data files of the listed symbols, in symbol file order, each
// read once and checked against the last merged day and, with a transit
// folder, against the days of its transit files (each read once: a day
// that a merge of the whole symbol file would refuse is left out for every
// symbol, with a notice). Runs as one
// session under the merge lock, after an interrupted merge was rolled back,
// so a half merge is never taken for history. The files are read in turn
// on the caller's thread and checked on every core (ParallelChecks), and
// told in file order; a few are held at a time (one per core, at most
// four, and two more), and with a transit folder the lines their days give
// the checked symbols. Then the notes on the data folder as a whole.
HistoryCheckRunResult CheckHistories(const EngineContext& context, const HistoryCheckRequest& request,
                                     const HistoryCheckSink& sink);

// ---------------------------------------------------------------- repair

struct RepairPlan {
  std::string bytes;              // the file as the repair would leave it
  std::size_t linesRemoved = 0;   // blank lines and a day's repeats
  bool reordered = false;         // days were put back in date order
  bool lineEndAdded = false;      // the last line had no line end

  bool changed() const { return linesRemoved != 0 || reordered || lineEndAdded; }
};

// What a repair of the file's structure would do, given its bytes and the
// findings CheckHistory made of them (or those of them to act on): removes
// blank lines and a day's repeated lines, puts days that are out of order
// back in date order (stable; a line that is no record moves with the
// record before it), and ends the last line with CR LF. It changes no line,
// so no price: lines that are no record and bad prints stay as they are.
RepairPlan PlanRepair(std::string_view bytes, std::span<const Finding> findings);

// The lines (from 1, as index) that the repair of those findings removes:
// blank lines and a day's repeats; true for each removed, as far as the
// last of them.
std::vector<bool> RemovedLines(std::span<const Finding> findings);

// ----------------------------------------------------------------- forms

// "Datafile/ZB.txt:4127: error: duplicate-day: 08/21/2000 (lines 4126-4127)
// repeats lines 4124-4125"; without ":line" for the file as a whole. Control
// bytes of the name and detail are written as \xNN. No line end.
std::string FindingText(const Finding& finding);

// One JSON object: file, line, date, severity, kind, detail. Control bytes
// and bytes that are not UTF-8 are escaped (the latter as \u00NN, read as
// Latin-1). No line end.
std::string FindingJson(const Finding& finding);

struct CheckTotals {
  std::size_t files = 0;
  std::size_t lines = 0;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t notes = 0;

  void Count(std::span<const Finding> findings);
  void Count(const HistoryCheck& check);  // one file: its lines and findings
};

// "checked 38 files, 91,204 lines: 2 errors, 1 warning" (and ", 1 note"
// when there are notes).
std::string SummaryText(const CheckTotals& totals);

}  // namespace varnick
