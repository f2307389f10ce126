// Numbers (below KeyTable::kNone) found by a 32-bit key in an open-addressing table: one multiplication and,
// as a rule, one probe per lookup, in a few pages of memory. The update run
// looks up every transit row's key this way.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace varnick {

class KeyTable {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX - 1;

  // Room for `most` keys; more are never added.
  explicit KeyTable(std::size_t most = 0) {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, most + most / 2 + 1));
    slots_.resize(size);
    shift_ = 64 - std::countr_zero(size);
  }

  // The number kept for `key`; kNone for a key added now.
  std::uint32_t& operator[](std::uint32_t key) {
    Slot* slot = Probe(key);
    if (slot->value == kEmpty) *slot = {key, kNone};
    return slot->value;
  }
  // The number kept for `key`; null when the key was never added.
  std::uint32_t* Find(std::uint32_t key) {
    Slot* slot = Probe(key);
    return slot->value == kEmpty ? nullptr : &slot->value;
  }
  const std::uint32_t* Find(std::uint32_t key) const { return const_cast<KeyTable*>(this)->Find(key); }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint32_t key = 0;
    std::uint32_t value = kEmpty;
  };

  // The slot of `key`, or the empty one where it belongs.
  Slot* Probe(std::uint32_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (auto i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.value == kEmpty || slot.key == key) return &slot;
    }
  }

  std::vector<Slot> slots_;
  int shift_ = 0;
};

}  // namespace varnick
