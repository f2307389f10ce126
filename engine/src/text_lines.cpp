#include "text_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace varnick {

LineReader::LineReader(Source source, std::size_t chunkSize)
    : source_(std::move(source)), chunkSize_(chunkSize) {}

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

bool LineReader::Next(std::string_view& line) {
  std::size_t scan = begin_;
  for (;;) {
    const char* data = buffer_.data();
    const void* cr = scan < end_ ? std::memchr(data + scan, '\r', end_ - scan) : nullptr;
    if (cr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      if (at + 1 == end_ && !eof_) {  // is an LF next? read on to see
        scan = at - begin_;
        Fill();
        if (error_) return false;
        scan += begin_;
        continue;
      }
      line = std::string_view(data + begin_, at - begin_);
      begin_ = at + 1;
      if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
      return true;
    }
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

LineReader::Source MemorySource(std::string_view text) {
  return [text](char* buffer, std::size_t size, std::size_t& got) mutable {
    got = std::min(size, text.size());
    std::memcpy(buffer, text.data(), got);
    text.remove_prefix(got);
    return std::error_code{};
  };
}

}  // namespace varnick
