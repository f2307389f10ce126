#include "memory_block.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace varnick {

void MemoryBlockFree::operator()(char* block) const { std::free(block); }

MemoryBlock NewMemoryBlock() {
#ifdef _WIN32
  void* block = std::malloc(kMemoryBlockSize);
#else
  void* block = std::aligned_alloc(kMemoryBlockSize, kMemoryBlockSize);
#endif
  if (!block) throw std::bad_alloc();
#ifdef __linux__
  ::madvise(block, kMemoryBlockSize, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  return MemoryBlock(static_cast<char*>(block));
}

}  // namespace varnick
