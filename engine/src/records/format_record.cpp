/*
 * Turns a date and six values into one data file line and keeps lines of a run in memory.
 * RecordSize measures a line exactly, so PutRecord can write it with no bounds checks.
 * AppendRecord grows a string by that size first; RecordStore::Add writes into a chain of segments
 * carved from memory blocks, and first builds the line in line_ when it would cross a segment's
 * end. AddPieces hands out each chain's segments as views for writing.
 */
#include "format_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "short_copy.h"

namespace varnick {
namespace {

std::size_t RecordSize(const DateParts& date, const TransitValues& values) {
  // The ten fixed bytes are the separators. For example, month "1", day "2", year "2024", value5
  // "100", value6 "50" and four 4-character prices give 1+1+4+3+2+10+16 = 37.
  std::size_t size = date.month.size() + date.day.size() + date.year.size() + values.value5.size() +
                     values.value6.size() + 2 + 6 + 2;  // two slashes, six commas, CR LF
  for (const PriceText& price : values.prices) size += price.size();
  return size;
}

// Writes the line at `at`, which has room for RecordSize bytes.
void PutRecord(char* at, const DateParts& date, const TransitValues& values) {
  // `at` is captured by reference, so each write starts where the one before ended.
  const auto put = [&at](std::string_view text) {
    CopyShort(at, text.data(), text.size());
    at += text.size();
  };
  put(date.month);
  *at++ = '/';
  put(date.day);
  *at++ = '/';
  put(date.year);
  for (const PriceText& price : values.prices) {
    *at++ = ',';
    put(price.view());
  }
  *at++ = ',';
  put(values.value5);
  *at++ = ',';
  put(values.value6);
  *at++ = '\r';
  *at++ = '\n';
}

}  // namespace

void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values) {
  const std::size_t start = out.size();
  // The resize comes first because PutRecord writes into bytes that already exist. data() is read
  // only after it, since resize may move the buffer.
  out.resize(start + RecordSize(date, values));
  PutRecord(out.data() + start, date, values);
}

std::string FormatRecord(const DateParts& date, const TransitValues& values) {
  std::string line;
  AppendRecord(line, date, values);
  return line;
}

struct RecordStore::Segment {
  Segment* next = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;

  // A segment's bytes follow its header in the same carving, since NewSegment reserves
  // sizeof(Segment) plus capacity.
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

RecordStore::Segment* RecordStore::NewSegment(std::size_t capacity) {
  const std::size_t size = sizeof(Segment) + capacity;
  // This rounds up so the placement new is aligned; with an alignment of 8, 13 becomes 16.
  used_ = (used_ + alignof(Segment) - 1) / alignof(Segment) * alignof(Segment);
  // This is the size of the current last block, as only the first block is the smaller one.
  const std::size_t blockSize = blocks_.size() <= 1 ? kFirstBlockSize : kBlockSize;
  // The check used_ > blockSize keeps the unsigned subtraction from wrapping after rounding.
  if (blocks_.empty() || used_ > blockSize || blockSize - used_ < size) {
    // Left uninitialised: a page is touched only when a record lands on it.
    blocks_.push_back(NewMemoryBlock(blocks_.empty() ? kFirstBlockSize : kBlockSize));
    used_ = 0;
  }
  auto* segment = new (blocks_.back().get() + used_) Segment;
  segment->capacity = static_cast<std::uint32_t>(capacity);
  used_ += size;
  return segment;
}

// The run formats every matched row: a record is written straight into its
// segment when it fits there, and only otherwise put together aside.
std::string_view RecordStore::Add(Chain& chain, const DateParts& date, const TransitValues& values) {
  const std::size_t size = RecordSize(date, values);
  chain.bytes += size;
  Segment* last = chain.last;
  if (last && last->capacity - last->size >= size) {
    char* const at = last->bytes() + last->size;
    PutRecord(at, date, values);
    last->size += static_cast<std::uint32_t>(size);
    return {at, size};
  }
  // The line may be split, filling what is left of the last segment before opening the next.
  line_.resize(size);
  PutRecord(line_.data(), date, values);
  std::string_view rest = line_;
  while (!rest.empty()) {
    if (!last || last->size == last->capacity) {
      // Capacities go 64, 128, … up to 65536.
      Segment* next = NewSegment(last ? std::min(std::size_t{2} * last->capacity, kLargestSegment) : kFirstSegment);
      (last ? last->next : chain.first) = next;
      chain.last = last = next;
    }
    const std::size_t count = std::min<std::size_t>(rest.size(), last->capacity - last->size);
    std::memcpy(last->bytes() + last->size, rest.data(), count);
    last->size += static_cast<std::uint32_t>(count);
    rest.remove_prefix(count);
  }
  return line_;
}

void RecordStore::AddPieces(const Chain& chain, std::vector<std::string_view>& out) {
  // There is one piece per segment, in chain order.
  for (Segment* segment = chain.first; segment; segment = segment->next)
    out.emplace_back(segment->bytes(), segment->size);
}

}  // namespace varnick
