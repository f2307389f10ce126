// One data file line: date and the six values, joined by commas, CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert_record.h"
#include "memory_block.h"
#include "varnick/engine.h"

namespace varnick {

// Appends the line to `out` (the run builds each data file's new bytes
// this way).
void AppendRecord(std::string& out, const DateParts& date, const TransitValues& values);

std::string FormatRecord(const DateParts& date, const TransitValues& values);

// The records of a run, each data file's in a chain of segments carved
// from large blocks that never move: records are copied once, each page is
// touched once, and a data file's bytes lie together for writing. Each
// segment is twice the size of the one before, up to a limit, so that a
// file's last segment wastes little when it has few records and nothing
// but untouched pages when it has many.
class RecordStore {
 public:
  struct Segment;
  struct Chain {
    Segment* first = nullptr;
    Segment* last = nullptr;
    std::uint64_t bytes = 0;  // in all its segments
  };

  // Formats the record and adds it to the end of `chain`; returns the line,
  // which stays readable until the next Add.
  std::string_view Add(Chain& chain, const DateParts& date, const TransitValues& values);
  // Adds the records of `chain` to `out` as pieces, to be written at once.
  static void AddPieces(const Chain& chain, std::vector<std::string_view>& out);

 private:
  static constexpr std::size_t kFirstBlockSize = std::size_t{256} << 10;
  static constexpr std::size_t kBlockSize = kHugePageSize;
  static constexpr std::size_t kFirstSegment = 64;
  static constexpr std::size_t kLargestSegment = 64 * 1024;

  Segment* NewSegment(std::size_t capacity);

  std::vector<MemoryBlock> blocks_;
  std::size_t used_ = 0;  // bytes used in the last block
  std::string line_;
};

}  // namespace varnick
