// The check a merge makes of the lines it appends to a data file, against
// the last lines the file held before: a day earlier than the one before
// it, a day merged twice (its lines repeat the day's lines before them, as
// the history check finds repeats), and
// the bad prints a single line shows (a zero price, high below low, ...). It
// reads no more than a bounded tail of the file, and never fails a merge.
//
// Nearly always there is nothing to report, and that is told cheaply: each
// new record is screened as it is formatted (NewRecordIsPlain), and the
// file's last line, read anyway for its line end, is a record of an earlier
// day (EndsWithEarlierDay). Only otherwise are the new lines read back and
// checked with the lines before them (CheckAppendedLines).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert_record.h"
#include "varnick/transit_date.h"
#include "varnick/file_system.h"
#include "varnick/history_check.h"

namespace varnick {

// How much of a file's end holds its last line, as far as the check cares:
// a record is some fifty bytes, and a line too long for this is no record
// to compare with.
inline constexpr std::uint64_t kLastLineRoom = 512;

// True when the record's line, as the merge formats it, reads back as a
// record (its date aside) with nothing to report on its own.
bool NewRecordIsPlain(const TransitValues& values);

// True when the last line of `tail`, a file's last bytes (the whole file
// when `tailIsWholeFile`), is a record of a day before `day`, or the file
// is empty: then lines of `day` appended to it can only be judged on their
// own.
bool EndsWithEarlierDay(std::string_view tail, bool tailIsWholeFile, const TransitDate& day);

// How much of a file's end the check reads: the bytes the merge appends
// (for a repeat of the whole day) and room for the line before them.
std::uint64_t AppendedCheckTailSize(std::uint64_t sizeBefore, std::uint64_t appended);

// Reads the `size` bytes that end at `end` into `out`; fewer when the file
// has become shorter.
std::error_code ReadTail(FileSystem& fs, FileHandle file, std::uint64_t end, std::uint64_t size,
                         std::string& out);

// The findings on the `appended` lines (the pieces as the merge writes
// them, perhaps beginning with the line end that the file's last line
// lacked), after `tail`, the file's last bytes before the merge. Unless
// `tailIsWholeFile`, the tail's first line is taken for cut and left out.
// Each finding's line counts from the first appended line (1), and its
// detail names no line of the tail.
std::vector<Finding> CheckAppendedLines(std::string_view file, std::string_view tail, bool tailIsWholeFile,
                                        std::span<const std::string_view> appended);

}  // namespace varnick
