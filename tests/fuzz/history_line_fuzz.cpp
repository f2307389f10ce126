// A line of a data file is read alike however much follows it (digit by
// digit near the end of the bytes, many bytes at once elsewhere), and what
// the one-pass reading takes as a record the general reading takes too,
// with the same day and, but for the last bit, the same numbers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "convert_record.h"
#include "history_check_line.h"
#include "varnick/transit_date.h"

namespace {

using varnick::HistoryRecord;

// Where the line from the start of `bytes` ends, -1 when it is not of the
// plain form.
std::ptrdiff_t Read(std::string_view bytes, HistoryRecord& record) {
  const char* end = varnick::ReadPlainLine(bytes.data(), bytes.data() + bytes.size(), record);
  return end ? end - bytes.data() : -1;
}

bool Same(const HistoryRecord& a, const HistoryRecord& b) {
  return a.date == b.date && a.dateText == b.dateText && a.texts == b.texts &&
         std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0;
}

// The date as the general reading reads it.
std::optional<varnick::TransitDate> GeneralDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  const std::string stamp =
      std::string(text.substr(0, 2)) + std::string(text.substr(3, 2)) + std::string(text.substr(6));
  return varnick::DateOfStamp(stamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read where the fuzzer put them, so that a read past their end is caught.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string roomy = std::string(bytes) + "\n" + std::string(80, '7');
  HistoryRecord tight, wide;
  const std::ptrdiff_t tightEnd = Read(bytes, tight);
  const std::ptrdiff_t wideEnd = Read(roomy, wide);
  if (tightEnd != wideEnd) std::abort();
  if (tightEnd < 0) return 0;
  if (!Same(tight, wide) || GeneralDate(tight.dateText) != tight.date) std::abort();
  for (std::size_t field = 0; field < HistoryRecord::kFieldCount; ++field) {
    const std::optional<double> general = varnick::NumericValue(tight.texts[field]);
    const double value = tight.values[field];
    if (!general || std::fabs(value - *general) > 1e-15 * std::fabs(*general)) std::abort();
  }
  return 0;
}
