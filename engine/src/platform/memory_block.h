// Large blocks of memory for the records of a run. On Linux they are
// aligned to and asked for as huge pages: a run touches each of its pages
// once, and on a virtual machine each first touch of a small page costs
// more than formatting the records that fill it.
#pragma once

#include <cstddef>
#include <memory>

namespace varnick {

struct MemoryBlockFree {
  void operator()(char* block) const;
};
using MemoryBlock = std::unique_ptr<char[], MemoryBlockFree>;

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;  // on x86-64

// An uninitialised block of `size` bytes; a multiple of kHugePageSize is
// asked for as huge pages. A small run should not pay for zeroing a huge
// page it hardly uses, so the first block of a run is small.
MemoryBlock NewMemoryBlock(std::size_t size);

}  // namespace varnick
