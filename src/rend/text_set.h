#pragma once
// A hash set of texts that hands out dense ids in first-seen order. Distinct counts and duplicate
// detection over a column use it so that no cell costs a heap string: cell texts are kept as
// views, and only texts rendered into a scratch buffer are copied, once per distinct text.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "table.h"

namespace rend {

// A fast non-cryptographic hash of a text (8 bytes at a time).
inline std::uint64_t hash_text(std::string_view text) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* data = text.data();
  std::size_t left = text.size();
  std::uint64_t hash = kMul ^ (left * 0xff51afd7ed558ccdull);
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    hash = (hash ^ word) * kMul;
    hash ^= hash >> 29;
    data += 8;
    left -= 8;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, left);
    hash = (hash ^ word ^ (std::uint64_t{left} << 59)) * kMul;
  }
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return hash;
}

class TextIdSet {
 public:
  struct Found {
    std::uint32_t id;
    bool inserted;
  };

  explicit TextIdSet(std::size_t expected = 16) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    keys_.reserve(expected < (1u << 20) ? expected : (1u << 20));
  }

  // The id of `text`, inserting it when new. `stable`: the text outlives the set (a cell's own
  // text); otherwise a new text is copied into the set's storage.
  Found insert(std::string_view text, bool stable) {
    const std::uint64_t hash = hash_text(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t pos = hash & mask;; pos = (pos + 1) & mask) {
      Slot& slot = slots_[pos];
      if (slot.id == kEmpty) {
        const auto id = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(stable ? text : arena_.add(text));
        slot = Slot{hash, id};
        if (keys_.size() * 2 > slots_.size()) grow();
        return {id, true};
      }
      if (slot.hash == hash && keys_[slot.id] == text) return {slot.id, false};
    }
  }

  // True when `text` was inserted earlier.
  bool contains(std::string_view text) const {
    const std::uint64_t hash = hash_text(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t pos = hash & mask;; pos = (pos + 1) & mask) {
      const Slot& slot = slots_[pos];
      if (slot.id == kEmpty) return false;
      if (slot.hash == hash && keys_[slot.id] == text) return true;
    }
  }

  std::size_t size() const { return keys_.size(); }

 private:
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t id = kEmpty;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == kEmpty) continue;
      std::size_t pos = slot.hash & mask;
      while (slots_[pos].id != kEmpty) pos = (pos + 1) & mask;
      slots_[pos] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> keys_;
  StringArena arena_;
};

}  // namespace rend
