// Reads text lines: a line ends at CR LF, at CR, at LF or at the end of the
// file, whichever system wrote it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace varnick {

// No line of the files the merge reads comes near this; a longer one means
// the file is not what it should be, and reading it whole could exhaust
// memory.
inline constexpr std::size_t kMaxLineLength = 65536;

class LineReader {
 public:
  // Reads up to `size` bytes into `buffer`; `got` is 0 only at end of file.
  using Source = std::function<std::error_code(char* buffer, std::size_t size, std::size_t& got)>;

  explicit LineReader(Source source, std::size_t chunkSize = 64 * 1024, std::size_t maxLine = kMaxLineLength);

  // The next line, without its end characters, valid until the next call.
  // False at the end of the file, or when reading failed (see error()),
  // a line longer than the limit included (see lineTooLong()).
  bool Next(std::string_view& line);
  std::error_code error() const { return error_; }
  bool lineTooLong() const { return tooLong_; }

 private:
  bool Fill();
  bool WithinLimit(std::size_t length);

  Source source_;
  std::size_t chunkSize_;
  std::size_t maxLine_;
  bool tooLong_ = false;
  std::string buffer_;
  std::size_t begin_ = 0;  // start of the unread bytes
  std::size_t end_ = 0;    // end of the bytes read so far
  bool eof_ = false;
  std::error_code error_;
};

// The first CR or LF in [from, to), or null when there is none. Each line
// end is found by looking at the bytes of its own line only, so that a
// whole text is split in time linear in its size, whichever its line ends.
const char* FindLineEnd(const char* from, const char* to);

// The size of the line end (CR LF, CR, LF) at `at`, 0 when there is none.
inline std::size_t LineEndSize(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  if (bytes[at] == '\r') return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
  return bytes[at] == '\n' ? 1 : 0;
}

// A line of text: its characters, and its line end as it stands (CR LF,
// CR or LF; empty for a last line without one).
struct TextLine {
  std::string_view text;
  std::string_view end;
};

// Splits text already in memory into lines, as LineReader does a stream.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}

  // The next line; false after the last.
  bool Next(TextLine& line);
  // Where the next line starts.
  std::size_t offset() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Whether some line of `text` (ended as LineReader ends them) is longer
// than `limit` characters.
bool HasLineLongerThan(std::string_view text, std::size_t limit);

// A source that reads from text already in memory. It keeps a view of the
// text, so a string that would be gone before the reader is refused.
LineReader::Source MemorySource(std::string_view text);
LineReader::Source MemorySource(std::string&& text) = delete;

}  // namespace varnick
