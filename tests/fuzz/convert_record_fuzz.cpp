// Any row converts or fails cleanly; a converted row gives one record line
// whose prices fit their inline buffers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert_record.h"
#include "format_record.h"

// Each call checks one row, and a failed check aborts so that the fuzzer keeps the row as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string row(reinterpret_cast<const char*>(data), size);
  varnick::TransitValues values;
  if (const auto converted = varnick::ConvertRecord(row, values); !converted) {
    const varnick::ConvertFailure& failure = converted.error();
    // A failure must name a price from 1 to 4 and must describe itself in non-empty text.
    if (failure.price < 1 || failure.price > 4 || failure.Describe().empty()) std::abort();
    return 0;
  }
  std::size_t length = 0;
  for (const varnick::PriceText& price : values.prices) {
    // The longest price text allowed is 11 + 2 * 7 = 25 characters.
    if (price.size() > 11 + 2 * 7) std::abort();
    length += price.size();
  }
  const std::string record = varnick::FormatRecord(varnick::SplitDateStamp("08202000"), values);
  // The expected length is the fixed 10 and 6 characters, then every price, value5 and value6,
  // then the two-byte CR LF.
  if (!record.ends_with("\r\n") || record.size() != 10 + 6 + length + values.value5.size() + values.value6.size() + 2)
    std::abort();
  return 0;
}
