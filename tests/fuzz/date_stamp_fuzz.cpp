// Any transit path gives a stamp of at most eight characters, and any
// stamp splits into parts of at most two, two and four.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "varnick/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string stamp = varnick::DeriveDateStamp(path);
  if (stamp.size() > 8 || path.find(stamp) == std::string_view::npos) std::abort();
  const varnick::DateParts parts = varnick::SplitDateStamp(path);
  if (parts.month.size() > 2 || parts.day.size() > 2 || parts.year.size() > 4) std::abort();
  return 0;
}
