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

inline constexpr std::size_t kMemoryBlockSize = std::size_t{2} << 20;  // one huge page on x86-64

// An uninitialised block of kMemoryBlockSize bytes.
MemoryBlock NewMemoryBlock();

}  // namespace varnick
