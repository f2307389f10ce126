#include "text_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
  if (buffer_.size() < end_ + chunkSize_) buffer_.resize(std::max(end_ + chunkSize_, buffer_.size() * 2));
  std::size_t got = 0;
  error_ = source_(buffer_.data() + end_, buffer_.size() - end_, got);
  if (error_) return false;
  if (got == 0) eof_ = true;
  end_ += got;
  return got != 0;
}

namespace {

// The first CR or LF in [from, to), or null. The LF search is bounded by
// the first CR, so that text with CR line ends is not scanned again for
// every line.
const char* FindLineEnd(const char* from, const char* to) {
  const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
  const char* lfLimit = cr ? cr : to;
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(lfLimit - from)));
  return lf ? lf : cr;
}

}  // namespace

bool LineReader::Next(std::string_view& line) {
  std::size_t scan = begin_;
  for (;;) {
    const char* data = buffer_.data();
    const char* found = scan < end_ ? FindLineEnd(data + scan, data + end_) : nullptr;
    if (found) {
      const std::size_t at = static_cast<std::size_t>(found - data);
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
    if (!WithinLimit(end_ - begin_)) return false;
    if (eof_) {
      if (begin_ == end_) return false;
      line = std::string_view(data + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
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
  const char* const end = text.data() + text.size();
  for (const char* begin = text.data(); begin != end;) {
    const char* lineEnd = FindLineEnd(begin, end);
    if (static_cast<std::size_t>((lineEnd ? lineEnd : end) - begin) > limit) return true;
    if (!lineEnd) return false;
    begin = lineEnd + 1;
  }
  return false;
}

LineReader::Source MemorySource(std::string_view text) {
  return [text](char* buffer, std::size_t size, std::size_t& got) mutable {
    got = std::min(size, text.size());
    std::memcpy(buffer, text.data(), got);
    text.remove_prefix(got);
    return std::error_code{};
  };
}

}  // namespace varnick
