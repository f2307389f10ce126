// Reads text lines as the transit file holds them: a line ends at CR, at
// CR LF or at the end of the file, and a lone LF is an ordinary character.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace varnick {

class LineReader {
 public:
  // Reads up to `size` bytes into `buffer`; `got` is 0 only at end of file.
  using Source = std::function<std::error_code(char* buffer, std::size_t size, std::size_t& got)>;

  explicit LineReader(Source source, std::size_t chunkSize = 64 * 1024);

  // The next line, without its end characters, valid until the next call.
  // False at the end of the file, or when reading failed (see error()).
  bool Next(std::string_view& line);
  std::error_code error() const { return error_; }

 private:
  bool Fill();

  Source source_;
  std::size_t chunkSize_;
  std::string buffer_;
  std::size_t begin_ = 0;  // start of the unread bytes
  std::size_t end_ = 0;    // end of the bytes read so far
  bool eof_ = false;
  std::error_code error_;
};

// A source that reads from text already in memory.
LineReader::Source MemorySource(std::string_view text);

}  // namespace varnick
