// Corners into vertices, the one rule every reader and split follows: a
// corner is known by a key of words (the bits of what makes it a vertex),
// corners of equal keys share a vertex, and each new key takes the next
// number in the order the keys are first met. So the numbering follows the
// corners, and where nothing joins the order stays as it was.
#pragma once

#include <algorithm>  // std::fill
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/value_bits.h"  // a float's word of a key: -0 and 0 are one value

// An open-addressing table of the keys met so far: a split makes a copy of a
// vertex for every few corners, and a node per key would cost it several
// times its own work.
template <std::size_t N>
class VertexJoin {
 public:
  using Key = std::array<std::uint32_t, N>;

  struct Joined {
    std::uint32_t vertex;
    bool added;  // the key is new: the caller stores the vertex
  };

  // Numbers start at first: vertices below it are the caller's already.
  explicit VertexJoin(std::uint32_t first = 0) : first_(first) {}

  // Every key forgotten, numbers from first again; the storage is kept.
  void restart(std::uint32_t first) {
    if (!keys_.empty()) std::fill(slots_.begin(), slots_.end(), 0u);
    keys_.clear();
    first_ = first;
  }

  void reserve(std::size_t keys) {
    keys_.reserve(keys);
    if (2 * keys > slots_.size()) rehash(2 * keys);
  }

  Joined join(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) rehash(2 * (keys_.size() + 1));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        keys_.push_back(key);
        slots_[at] = static_cast<std::uint32_t>(keys_.size());
        return Joined{first_ + slot_number(keys_.size()), true};
      }
      if (keys_[slot - 1] == key) return Joined{first_ + slot_number(slot), false};
    }
  }

 private:
  static std::uint32_t slot_number(std::size_t slot) { return static_cast<std::uint32_t>(slot - 1); }

  static std::size_t hash(const Key& key) {
    std::uint64_t h = 0;
    for (const std::uint32_t word : key) h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  // a power of two of at least count slots, every key placed again
  void rehash(std::size_t count) {
    std::size_t size = 16;
    while (size < count) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      std::size_t at = hash(keys_[k]) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = static_cast<std::uint32_t>(k + 1);
    }
  }

  std::vector<Key> keys_;             // in the order first met
  std::vector<std::uint32_t> slots_;  // 1 + the key's place in keys_, 0 when empty
  std::uint32_t first_;
};
