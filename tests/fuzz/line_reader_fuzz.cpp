// Lines read in chunks of any size are the lines of the whole text: split
// at CR LF, CR, LF or the end. The splitter of text in memory gives the same
// lines, and their ends as they stand: put back together, they are the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 17 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The fuzz stage proves that it notices a crash by naming an input here.
  static const char* const crashOn = std::getenv("VARNICK_FUZZ_CRASH_ON");
  if (crashOn && text == crashOn) std::abort();
  varnick::LineReader reader(varnick::MemorySource(text), chunk);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  if (reader.error() || lines != SplitLines(text)) std::abort();
  varnick::LineSplitter splitter(text);
  std::vector<std::string> split;
  std::string joined;
  for (varnick::TextLine piece; splitter.Next(piece);) {
    split.emplace_back(piece.text);
    joined += piece.text;
    joined += piece.end;
  }
  if (split != lines || joined != text) std::abort();
  return 0;
}
