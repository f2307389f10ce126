/*
 * Tests LineReader, which pulls bytes from a source in chunks of a given size and hands back one
 * line at a time, without its end. CR LF, a lone CR and a lone LF each end a line, and the last
 * line needs no end. A line past kMaxLineLength, or a source that fails, stops the reader and sets
 * error().
 */
#include "text_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnick {
namespace {

// Collects every line of `text`, read in chunks of `chunkSize`, and fails the test if the reader
// stopped on an error instead of at the end.
std::vector<std::string> Lines(std::string_view text, std::size_t chunkSize) {
  LineReader reader(MemorySource(text), chunkSize);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.error());
  return lines;
}

using Strings = std::vector<std::string>;

TEST(LineReader, LinesEndAtCrLfCrLfOrTheEndOfTheFile) {
  const std::pair<std::string_view, Strings> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"a\r\n\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {std::string_view("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  // Every chunk size, so that each end falls on a chunk boundary somewhere.
  for (std::size_t chunk : {1, 2, 3, 7, 65536}) {
    // For example, "\r\r\n" gives two empty lines: the first CR ends a line at once, and the CR LF
    // after it counts as one end, even at chunk 1 where CR and LF arrive apart. "a\n\rb" gives
    // three lines, because LF followed by CR is two ends.
    for (const auto& [text, lines] : cases) EXPECT_EQ(Lines(text, chunk), lines) << "chunk " << chunk;
  }
}

TEST(LineReader, LongLineAcrossManyChunks) {
  const std::string longLine(kMaxLineLength, 'x');
  // A line of exactly kMaxLineLength is still accepted, even when it is spread over 65536 / 4096 =
  // 16 chunks.
  EXPECT_EQ(Lines(longLine + "\r\nend", 4096), (Strings{longLine, "end"}));
}

// A line past the limit stops the reader however it ends, so that a file
// without line ends is never read into memory whole.
TEST(LineReader, ALineLongerThanTheLimitIsAnError) {
  // The text is either a first line over the limit, or a later one; in the second text "a" is
  // still returned before the reader stops.
  for (const std::string& text : {std::string(kMaxLineLength + 1, 'x'), "a\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\n"}) {
    LineReader reader(MemorySource(text), 4096);
    std::string_view line;
    while (reader.Next(line)) EXPECT_EQ(line, "a");
    EXPECT_TRUE(reader.lineTooLong());
    EXPECT_EQ(reader.error(), std::errc::value_too_large);
  }
}

TEST(LineReader, ReadErrorStopsAndIsReported) {
  int calls = 0;
  LineReader reader(
      [&](char* buffer, std::size_t, std::size_t& got) {
        // The source gives one byte, then fails, so the very first Next returns false and the
        // unfinished "a" is never handed out as a line.
        if (++calls > 1) return std::make_error_code(std::errc::io_error);
        buffer[0] = 'a';
        got = 1;
        return std::error_code{};
      },
      1);
  std::string_view line;
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.error(), std::errc::io_error);
}

}  // namespace
}  // namespace varnick
