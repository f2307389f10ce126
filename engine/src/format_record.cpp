#include "format_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
  const auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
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
  out.append(line, size);
}

std::string FormatRecord(const DateParts& date, const TransitValues& values) {
  std::string line;
  AppendRecord(line, date, values);
  return line;
}

RecordStore::Id RecordStore::Add(const DateParts& date, const TransitValues& values, Id last) {
  line_.clear();
  AppendRecord(line_, date, values);
  const std::size_t size = sizeof(Header) + line_.size();
  if (kBlockSize - used_ < size) {
    // A record never spans two blocks; one too long for a block (only
    // possible with absurd date parts) gets a block of its own. Left
    // uninitialised: a page is touched only when a record lands on it.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlockSize, size)));
    used_ = 0;
  }
  const auto id = static_cast<Id>((blocks_.size() - 1) << kOffsetBits | used_);
  const Header header{static_cast<std::uint32_t>(line_.size()), kNone};
  char* const at = blocks_.back().get() + used_;
  std::memcpy(at, &header, sizeof header);
  std::memcpy(at + sizeof header, line_.data(), line_.size());
  used_ += size;
  if (last != kNone) std::memcpy(At(last) + offsetof(Header, next), &id, sizeof id);
  return id;
}

void RecordStore::AppendChain(Id first, std::string& out) const {
  for (Id id = first; id != kNone;) {
    const char* const at = At(id);
    Header header;
    std::memcpy(&header, at, sizeof header);
    out.append(at + sizeof header, header.size);
    id = header.next;
  }
}

}  // namespace varnick
