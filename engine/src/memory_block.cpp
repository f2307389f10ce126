/*
 * Allocates uninitialised blocks that are freed with std::free; off Windows a size that is a
 * multiple of kHugePageSize gets huge-page alignment, and on Linux it is also advised for huge
 * pages.
 */
#include "memory_block.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace varnick {

void MemoryBlockFree::operator()(char* block) const { std::free(block); }

MemoryBlock NewMemoryBlock(std::size_t size) {
  const bool huge = size % kHugePageSize == 0;
#ifdef _WIN32
  void* block = std::malloc(size);
#else
  void* block = huge ? std::aligned_alloc(kHugePageSize, size) : std::malloc(size);
#endif
  if (!block) throw std::bad_alloc();
#ifdef __linux__
  if (huge) ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  return MemoryBlock(static_cast<char*>(block));
}

}  // namespace varnick
