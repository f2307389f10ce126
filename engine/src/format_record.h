// One data file line: date and the six values, joined by commas, CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert_record.h"
#include "varnick/engine.h"

namespace varnick {

// Appends the line to `out` (the run builds each data file's new bytes
// this way).
void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values);

std::string FormatRecord(const DateParts& date, const TransitValues& values);

// The records of a run, in row order, in blocks that never move: holding a
// day's records touches each page once and copies nothing as they grow.
// The records of one data file are chained, first to last.
class RecordStore {
 public:
  using Id = std::uint32_t;  // block number and offset in the block
  static constexpr Id kNone = ~Id{0};

  // Formats the record and chains it after `last` (kNone when it is the
  // first of its chain); returns it.
  Id Add(const DateParts& date, const TransitValues& values, Id last);
  // Appends the records of the chain that starts at `first` to `out`.
  void AppendChain(Id first, std::string& out) const;

 private:
  // Stands in front of each record in its block.
  struct Header {
    std::uint32_t size;
    Id next;
  };
  static constexpr unsigned kOffsetBits = 20;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kOffsetBits;

  char* At(Id id) const { return blocks_[id >> kOffsetBits].get() + (id & (kBlockSize - 1)); }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;  // bytes used in the last block
  std::string line_;
};

}  // namespace varnick
