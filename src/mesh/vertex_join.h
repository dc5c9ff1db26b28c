// Corners into vertices, the one rule every reader and split follows: a
// corner is known by a key of words (the bits of what makes it a vertex),
// corners of equal keys share a vertex, and each new key takes the next
// number in the order the keys are first met. So the numbering follows the
// corners, and where nothing joins the order stays as it was.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

// The bits of a float, as a word of a key: -0 and 0 differ, a NaN equals
// only a NaN of the same bits.
inline std::uint32_t key_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

template <std::size_t N>
class VertexJoin {
 public:
  using Key = std::array<std::uint32_t, N>;

  struct Joined {
    std::uint32_t vertex;
    bool added;  // the key is new: the caller stores the vertex
  };

  // Numbers start at first: vertices below it are the caller's already.
  explicit VertexJoin(std::uint32_t first = 0) : next_(first) {}

  void reserve(std::size_t keys) { numbers_.reserve(keys); }

  Joined join(const Key& key) {
    const auto [it, added] = numbers_.try_emplace(key, next_);
    if (added) ++next_;
    return Joined{it->second, added};
  }

 private:
  // FNV-1a over the words, folded
  struct Hash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = 1469598103934665603ull;
      for (const std::uint32_t word : key) h = (h ^ word) * 1099511628211ull;
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };

  std::unordered_map<Key, std::uint32_t, Hash> numbers_;
  std::uint32_t next_;
};
