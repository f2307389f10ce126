// Numbers found by key in an open-addressing table: one multiplication and,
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
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Room for `most` keys; more are never added.
  explicit KeyTable(std::size_t most = 0) {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, most + most / 2 + 1));
    slots_.resize(size);
    shift_ = 64 - std::countr_zero(size);
  }

  // The number kept for `key`; kNone for a key added now.
  std::uint32_t& operator[](std::uint64_t key) {
    Slot* slot = Probe(key);
    slot->keyPlusOne = key + 1;
    return slot->value;
  }
  // The number kept for `key`; null when the key was never added.
  std::uint32_t* Find(std::uint64_t key) {
    Slot* slot = Probe(key);
    return slot->keyPlusOne == 0 ? nullptr : &slot->value;
  }

 private:
  struct Slot {
    std::uint64_t keyPlusOne = 0;  // 0: empty
    std::uint32_t value = kNone;
  };

  // The slot of `key`, or the empty one where it belongs.
  Slot* Probe(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.keyPlusOne == key + 1 || slot.keyPlusOne == 0) return &slot;
    }
  }

  std::vector<Slot> slots_;
  int shift_ = 0;
};

}  // namespace varnick
