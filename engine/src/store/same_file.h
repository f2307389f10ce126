// Names that reach one file (a link inside the data folder, a hard link, a
// name in other case where the system ignores case) are one target: the
// merge appends to the file once, the check reads and tells it once, and
// the repair rewrites it once. The file is known by its identity (FileId),
// which the open or the stat a command makes anyway tells; the first of
// its names met stands for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "varnick/file_system.h"

namespace varnick {

// The names are numbered by the caller, who keeps each one's identity: a
// merge of thousands of files keeps no second copy of them, only a table
// of name numbers.
class SameFiles {
 public:
  // For names numbered from 0 to `names` - 1.
  explicit SameFiles(std::size_t names) : slots_(SlotsFor(names), kEmpty) {}

  // The first name met whose file is `id`: `name` itself, now recorded as
  // that file's, when it is the first. `idOf(number)` gives the identity of
  // a name recorded before. A file system that can't tell identities
  // leaves every name its own.
  template <class IdOf>
  std::size_t FirstOf(const FileId& id, std::size_t name, const IdOf& idOf) {
    if (!id.known()) return name;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(id) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) {
        slots_[at] = static_cast<std::uint32_t>(name);
        return name;
      }
      if (idOf(slots_[at]) == id) return slots_[at];
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  static std::size_t SlotsFor(std::size_t names) {
    std::size_t slots = 16;
    while (slots < 2 * names) slots *= 2;
    return slots;
  }
  static std::size_t Hash(const FileId& id) {
    return static_cast<std::size_t>((id.index ^ (id.volume << 32) ^ (id.volume >> 32)) * 0x9E3779B97F4A7C15ull >> 16);
  }
  // Name numbers, by their identity's hash; never more than half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace varnick
