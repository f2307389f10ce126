/*
 * Recognises a leading UTF-8 mark by its three bytes and refuses either UTF-16 byte order by its
 * two.
 */
#include "byte_order_mark.h"

namespace varnick {

Result<std::size_t> ByteOrderMarkLength(std::string_view start) {
  constexpr std::string_view kUtf8 = "\xEF\xBB\xBF";
  if (start.starts_with(kUtf8)) return kUtf8.size();
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    return Failure{"it is saved as UTF-16 (\"Unicode\") text: save it as plain text (ANSI or UTF-8)"};
  }
  return std::size_t{0};
}

}  // namespace varnick
