// One finding of the history checker: what is wrong, where, and how
// sure it is. Apart from the checker, so that a merge's result can carry
// the findings on the lines it appended. Plain C++20, no Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnick {

enum class Severity { Error, Warning, Note };

enum class FindingKind {
  // Errors: certain.
  NotARecord,            // not seven fields, a date that doesn't exist, a value not a number
  BlankLine,
  NoFinalLineEnd,
  OutOfOrder,            // a date earlier than the record before
  DuplicateDay,          // a day's records repeated, wherever they stand (a double merge)
  HighBelowLow,
  ZeroPrice,
  NegativeVolume,
  NegativeOpenInterest,
  AfterLastMerged,       // later than the last merged transit file
  MissedDay,             // the day's transit file has rows, the history none
  DiffersFromTransit,    // not what the day's transit file converts to
  Unreadable,            // the file can't be read (a FIFO, a link out of its folder, too large)
  CheckStopped,          // so many findings that the rest of the file was not looked at
  // Warnings: real data can produce them.
  OutsideRange,          // open or close outside low..high (a settlement price)
  NegativePrice,
  Jump,                  // a close off by a factor of ten or a hundred for one day
  // Notes: about the folder, not a line.
  NoHistory,             // a listed symbol without a data file
  NotListed,             // a data file whose symbol is not listed
};

Severity SeverityOf(FindingKind kind);
std::string_view KindName(FindingKind kind);        // "duplicate-day"
std::string_view SeverityName(Severity severity);   // "error"
// Whether a repair of the history mends it (blank lines, repeats, order,
// the last line end, a missed day).
bool RepairMends(FindingKind kind);

struct Finding {
  std::string file;      // as the caller named it ("Datafile/ZB.txt")
  std::size_t line = 0;  // from 1; for a range, the line it points at; 0: the file as a whole
  std::string date;      // the line's date as written (mm/dd/yyyy), when there is one
  Severity severity = Severity::Error;
  FindingKind kind = FindingKind::NotARecord;
  std::string detail;
  std::size_t firstLine = 0;  // for a range of lines, its first; 0 otherwise
};

}  // namespace varnick
