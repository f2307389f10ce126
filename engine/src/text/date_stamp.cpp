/*
 * Takes the date stamp from a transit path and splits it into parts of two, two and four
 * characters, each empty where the stamp is too short.
 */
#include "varnick/engine.h"

namespace varnick {
namespace {

std::string Slice(std::string_view text, std::size_t first, std::size_t count) {
  if (first >= text.size()) return {};
  return std::string(text.substr(first, count));
}

}  // namespace

std::string DeriveDateStamp(std::string_view transitPath) {
  // The eight characters before the last four: "C:/t/ABCDEFGH.txt" gives "ABCDEFGH"; a path under
  // twelve characters gives its first eight.
  const std::size_t tail = transitPath.size() < 12 ? transitPath.size() : 12;
  return std::string(transitPath.substr(transitPath.size() - tail).substr(0, 8));
}

DateParts SplitDateStamp(std::string_view stamp) {
  return {Slice(stamp, 0, 2), Slice(stamp, 2, 2), Slice(stamp, 4, 4)};
}

}  // namespace varnick
