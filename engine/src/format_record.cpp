#include "format_record.h"

#include <algorithm>
#include <array>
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
  if (kBlockSize - used_ < line_.size()) {
    // Left uninitialised: a page is touched only when a record lands on it.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlockSize, line_.size())));
    used_ = 0;
  }
  char* const text = blocks_.back().get() + used_;
  std::memcpy(text, line_.data(), line_.size());
  used_ += line_.size();

  const auto id = static_cast<Id>(entries_.size());
  entries_.push_back({text, static_cast<std::uint32_t>(line_.size()), kNone});
  if (last != kNone) entries_[last].next = id;
  return id;
}

void RecordStore::AppendChain(Id first, std::string& out) const {
  for (Id id = first; id != kNone; id = entries_[id].next) out.append(entries_[id].text, entries_[id].size);
}

}  // namespace varnick
