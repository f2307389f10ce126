// One data file line: date and the six values, joined by commas, CR LF.
#pragma once

#include <string>

#include "convert_record.h"
#include "varnick/engine.h"

namespace varnick {

// Appends the line to `out` (the run builds each data file's new bytes
// this way).
void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values);

std::string FormatRecord(const DateParts& date, const TransitValues& values);

}  // namespace varnick
