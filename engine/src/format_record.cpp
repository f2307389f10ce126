#include "format_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <cstring>

namespace varnick {

void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values) {
  // Put together in one buffer and appended in one step: the run formats
  // every matched row, and a dozen separate appends cost more than the
  // conversion itself. The line fits the stack buffer unless the date
  // parts are far longer than a date stamp makes them.
  std::size_t size = date.month.size() + date.day.size() + date.year.size() + values.value5.size() +
                     values.value6.size() + 2 + 6 + 2;  // two slashes, six commas, CR LF
  for (const PriceText& price : values.prices) size += price.size();
  std::array<char, 256> onStack;
  std::string onHeap;
  char* const line = size <= onStack.size() ? onStack.data() : (onHeap.resize(size), onHeap.data());

  char* at = line;
  const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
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
  out.append(line, size);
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

  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

RecordStore::Segment* RecordStore::NewSegment(std::size_t capacity) {
  const std::size_t size = sizeof(Segment) + capacity;
  used_ = (used_ + alignof(Segment) - 1) / alignof(Segment) * alignof(Segment);
  const std::size_t blockSize = blocks_.size() <= 1 ? kFirstBlockSize : kBlockSize;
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

void RecordStore::Add(Chain& chain, const DateParts& date, const TransitValues& values) {
  line_.clear();
  AppendRecord(line_, date, values);
  chain.bytes += line_.size();
  std::string_view rest = line_;
  while (!rest.empty()) {
    Segment* last = chain.last;
    if (!last || last->size == last->capacity) {
      Segment* next = NewSegment(last ? std::min(std::size_t{2} * last->capacity, kLargestSegment) : kFirstSegment);
      (last ? last->next : chain.first) = next;
      chain.last = last = next;
    }
    const std::size_t count = std::min<std::size_t>(rest.size(), last->capacity - last->size);
    std::memcpy(last->bytes() + last->size, rest.data(), count);
    last->size += static_cast<std::uint32_t>(count);
    rest.remove_prefix(count);
  }
}

void RecordStore::AddPieces(const Chain& chain, std::vector<std::string_view>& out) {
  for (Segment* segment = chain.first; segment; segment = segment->next)
    out.emplace_back(segment->bytes(), segment->size);
}

}  // namespace varnick
