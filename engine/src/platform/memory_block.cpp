/*
 * Allocates blocks through the C allocator, because MemoryBlockFree releases them with std::free.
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
#ifdef __linux__
  // aligned_alloc is used only for whole multiples of the huge page size, e.g. 4 MiB but not 3
  // MiB. Other sizes use malloc.
  const bool huge = size % kHugePageSize == 0;
  void* block = huge ? std::aligned_alloc(kHugePageSize, size) : std::malloc(size);
  if (block && huge) ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it, small pages
#else
  void* block = std::malloc(size);
#endif
  if (!block) throw std::bad_alloc();
  return MemoryBlock(static_cast<char*>(block));
}

}  // namespace varnick
