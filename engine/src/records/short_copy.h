// Copies the few characters of a field or a price: most are shorter than
// sixteen, and a call to memcpy for each costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnick {

// Two copies of one word that overlap cover any size from one word to two.
template <class Word>
void CopyWordsOverlapping(char* to, const char* from, std::size_t size) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

inline void CopyShort(char* to, const char* from, std::size_t size) {
  if (size >= 8 && size <= 16) {
    CopyWordsOverlapping<std::uint64_t>(to, from, size);
  } else if (size >= 4 && size < 8) {
    CopyWordsOverlapping<std::uint32_t>(to, from, size);
  } else if (size < 4) {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace varnick
