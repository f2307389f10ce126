// The check a merge makes of the lines it appends to a data file, against
// the last lines the file held before: a day earlier than the one before
// it, a day merged twice (its lines repeat the lines right before them), and
// the bad prints a single line shows (a zero price, high below low, ...). It
// reads no more than a bounded tail of the file, and never fails a merge.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "varnick/file_system.h"
#include "varnick/history_check.h"

namespace varnick {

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
