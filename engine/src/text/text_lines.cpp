/*
 * Splits text into lines ending at CR LF, CR or LF, using FindLineEnd to find each end. LineReader
 * pulls chunks from a source into one growing buffer and hands out views into it. LineSplitter
 * walks text already in memory. The unread bytes lie between begin_ and end_, and Fill moves them
 * to the front, so a view from Next lasts only until the next call. A line over the limit stops
 * the reader with value_too_large.
 */
#include "text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace varnick {

LineReader::LineReader(Source source, std::size_t chunkSize, std::size_t maxLine)
    : source_(std::move(source)), chunkSize_(chunkSize), maxLine_(maxLine) {}

bool LineReader::Fill() {
  if (eof_ || error_) return false;
  if (begin_ > 0) {
    // Moves the unread bytes to the front but keeps the buffer's size, so
    // that it is not cleared again on every fill.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The new size is at least double the old one and leaves room for a chunk past the unread bytes,
  // so a long line is copied in amortized linear time.
  if (buffer_.size() < end_ + chunkSize_) buffer_.resize(std::max(end_ + chunkSize_, buffer_.size() * 2));
  std::size_t got = 0;
  error_ = source_(buffer_.data() + end_, buffer_.size() - end_, got);
  if (error_) return false;
  // Once end of file is set, every later Fill returns false at once.
  if (got == 0) eof_ = true;
  end_ += got;
  return got != 0;
}

// One pass that looks at sixteen bytes at a time where the processor can.
const char* FindLineEnd(const char* from, const char* to) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; to - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    // The lowest set bit of the mask marks the first CR or LF: a mask of 0b1000 gives from + 3.
    if (ends != 0) return from + std::countr_zero(static_cast<unsigned>(ends));
  }
#endif
  for (; from != to; ++from) {
    if (*from == '\r' || *from == '\n') return from;
  }
  return nullptr;
}

bool LineSplitter::Next(TextLine& line) {
  if (at_ >= bytes_.size()) return false;
  const char* const begin = bytes_.data() + at_;
  const char* const found = FindLineEnd(begin, bytes_.data() + bytes_.size());
  const std::size_t end = found ? static_cast<std::size_t>(found - bytes_.data()) : bytes_.size();
  const std::size_t endSize = LineEndSize(bytes_, end);
  line = {bytes_.substr(at_, end - at_), bytes_.substr(end, endSize)};
  at_ = end + endSize;
  return true;
}

bool LineReader::Next(std::string_view& line) {
  std::size_t scan = begin_;
  for (;;) {
    const char* data = buffer_.data();
    const char* found = scan < end_ ? FindLineEnd(data + scan, data + end_) : nullptr;
    if (found) {
      const std::size_t at = static_cast<std::size_t>(found - data);
      // A CR as the last byte read may be the first half of a CR LF. scan is kept relative to
      // begin_ across the Fill that moves the bytes, so the CR is found again with its next byte
      // in view.
      if (*found == '\r' && at + 1 == end_ && !eof_) {  // is an LF next? read on to see
        scan = at - begin_;
        Fill();
        if (error_) return false;
        scan += begin_;
        continue;
      }
      if (!WithinLimit(at - begin_)) return false;
      line = std::string_view(data + begin_, at - begin_);
      begin_ = at + 1;
      if (*found == '\r' && begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
      return true;
    }
    // With no line end in sight, the partial line is checked before more is read, so a file
    // without line ends stops near the limit.
    if (!WithinLimit(end_ - begin_)) return false;
    if (eof_) {
      // A file that ends with a line end yields no empty last line.
      if (begin_ == end_) return false;
      line = std::string_view(data + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
    // Only the bytes the Fill adds need scanning.
    scan = end_ - begin_;
    Fill();
    if (error_) return false;
    scan += begin_;
  }
}

bool LineReader::WithinLimit(std::size_t length) {
  if (length <= maxLine_) return true;
  error_ = std::make_error_code(std::errc::value_too_large);
  tooLong_ = true;
  return false;
}

bool HasLineLongerThan(std::string_view text, std::size_t limit) {
  LineSplitter lines(text);
  for (TextLine line; lines.Next(line);) {
    if (line.text.size() > limit) return true;
  }
  return false;
}

// The lambda keeps its own copy of the view and shrinks it, giving 0 bytes once all is handed out.
LineReader::Source MemorySource(std::string_view text) {
  return [text](char* buffer, std::size_t size, std::size_t& got) mutable {
    got = std::min(size, text.size());
    std::memcpy(buffer, text.data(), got);
    text.remove_prefix(got);
    return std::error_code{};
  };
}

}  // namespace varnick
