// How a transit file's day stands to the last merged one.
#pragma once

#include <string>
#include <string_view>

#include "varnick/history.h"
#include "varnick/result.h"

namespace varnick {

// Next whenever there is nothing to compare: no readable last-update file,
// or either side not a real date.
SequenceCheck CompareWithLastMerged(const Result<std::string>& lastMerged, std::string_view dateStamp);

}  // namespace varnick
