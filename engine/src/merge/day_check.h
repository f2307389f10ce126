// How a transit file's day stands to the last merge that counts: the one
// the last-update file names, unless that merge added no line (its undo
// record says so); then the one before it. A merge that added nothing
// blocks no day: merging that day again adds its lines once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "places.h"
#include "varnick/file_system.h"
#include "varnick/day_order.h"
#include "varnick/result.h"

namespace varnick {

// Next whenever there is nothing to compare: no readable last-update file,
// or either side not a real date.
SequenceCheck CompareWithLastMerged(const Result<std::string>& lastMerged, std::string_view dateStamp);

// The item of the last merge that counts, read from an open Dorvane folder.
// Without an undo record that shows the last merge added nothing (missing,
// unreadable, or the record of another merge), the last-update file's item.
Result<std::string> LastMergeThatCounts(FileSystem& fs, FileHandle dorvane, const Places& places);

// The day check against the last merge that counts.
SequenceCheck CheckDayIn(FileSystem& fs, FileHandle dorvane, const Places& places, std::string_view dateStamp);

}  // namespace varnick
