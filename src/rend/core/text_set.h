#pragma once
// A hash set of texts that hands out dense ids in first-seen order. Distinct counts and duplicate
// detection over a column use it so that no cell costs a heap string: cell texts are kept as
// views, and only texts rendered into a scratch buffer are copied, once per distinct text.
//
// A column of a million mostly distinct texts makes the set larger than the caches, so every
// lookup would wait for memory: visit_text_ids hashes a batch of cells first and prefetches their
// slots before it probes them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_text.h"
#include "core/column.h"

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
    mask_ = capacity - 1;
  }

  // The id of `text`, inserting it when new. `stable`: the text outlives the set (a cell's own
  // text); otherwise a new text is copied into the set's storage.
  Found insert(std::string_view text, bool stable) {
    return insert_hashed(text, hash_text(text), stable);
  }

  // The same with the text's hash_text already computed.
  Found insert_hashed(std::string_view text, std::uint64_t hash, bool stable) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      Slot& slot = slots_[pos];
      if (slot.id == kEmpty) {
        const auto id = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(stable ? text : arena_.add(text));
        hashes_.push_back(hash);
        slot = Slot{tag, id};
        if (keys_.size() * 2 > slots_.size()) grow();
        return {id, true};
      }
      if (slot.tag == tag && keys_[slot.id] == text) return {slot.id, false};
    }
  }

  // Asks the processor to fetch the slot a text of this hash starts probing at.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // True when `text` was inserted earlier.
  bool contains(std::string_view text) const {
    const std::uint64_t hash = hash_text(text);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      const Slot& slot = slots_[pos];
      if (slot.id == kEmpty) return false;
      if (slot.tag == tag && keys_[slot.id] == text) return true;
    }
  }

  std::size_t size() const { return keys_.size(); }
  // The text of an id.
  std::string_view key(std::uint32_t id) const { return keys_[id]; }

 private:
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  struct Slot {
    std::uint32_t tag = 0;  // the hash's upper half
    std::uint32_t id = kEmpty;
  };

  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (std::uint32_t id = 0; id < keys_.size(); ++id) {
      std::size_t pos = hashes_[id] & mask_;
      while (slots_[pos].id != kEmpty) pos = (pos + 1) & mask_;
      slots_[pos] = Slot{static_cast<std::uint32_t>(hashes_[id] >> 32), id};
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::string_view> keys_;
  std::vector<std::uint64_t> hashes_;  // by id, for growing
  StringArena arena_;
};

// Calls visit(row_idx, found) for every cell of the column in row order, `found` being the id of
// the cell's text (value_to_text) in `set`.
template <typename Visit>
void visit_text_ids(const Column& column, TextIdSet& set, Visit visit) {
  constexpr std::size_t kBatch = 16;
  std::array<std::string, kBatch> rendered;
  std::array<std::string_view, kBatch> texts;
  std::array<std::uint64_t, kBatch> hashes;
  const std::size_t rows = column.cells.size();
  for (std::size_t first = 0; first < rows; first += kBatch) {
    const std::size_t count = std::min(kBatch, rows - first);
    for (std::size_t idx = 0; idx < count; ++idx) {
      const CellValue& cell = column.cells[first + idx];
      if (cell.is_text()) {
        texts[idx] = cell.as_text();
      } else {
        rendered[idx].clear();
        append_value_text(rendered[idx], cell);
        texts[idx] = rendered[idx];
      }
      hashes[idx] = hash_text(texts[idx]);
      set.prefetch(hashes[idx]);
    }
    for (std::size_t idx = 0; idx < count; ++idx) {
      const bool stable = column.cells[first + idx].is_text();
      visit(first + idx, set.insert_hashed(texts[idx], hashes[idx], stable));
    }
  }
}

}  // namespace rend
