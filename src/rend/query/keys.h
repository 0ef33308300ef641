#pragma once
// Dense keys for grouping: cell texts (through TextIdSet), tuples of ids and 64-bit values mapped
// to small ids that count up in first-seen order. The maps are open-addressing tables over flat
// arrays, so a row costs a hash and a probe, never a heap string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "core/text_set.h"

namespace rend {

// Texts of a loaded file lie far apart in its decoded text (one line each), so a pass over a
// column's texts waits on memory at every row: loops ask for the text a few rows ahead.
inline constexpr std::size_t kPrefetchRows = 16;
inline void prefetch_text_ahead(std::span<const CellValue> cells, std::size_t row_idx) {
  if (row_idx + kPrefetchRows < cells.size() && cells[row_idx + kPrefetchRows].is_text()) {
    __builtin_prefetch(cells[row_idx + kPrefetchRows].as_text().data());
  }
}

// The number of a text as it stands: white space around it makes it not numeric (the number
// syntax itself would trim it).
std::optional<double> exact_number(std::string_view text);

std::uint64_t hash_u64(std::uint64_t value);

// 64-bit key to a 32-bit value.
class U64Map {
 public:
  // The value stored for key, 0 and `inserted` set when the key is new. The reference holds until
  // the next insert.
  std::uint32_t& insert(std::uint64_t key, bool& inserted);
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t value = 0;
    bool used = false;
  };
  void grow();
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Fixed-width tuples of ids to ids 0, 1, 2 … in first-seen order.
class TupleInterner {
 public:
  explicit TupleInterner(std::size_t width) : width_(width) {}
  std::uint32_t intern(const std::uint32_t* tuple);
  std::uint32_t size() const { return count_; }

 private:
  void grow();
  std::size_t width_;
  std::vector<std::uint32_t> slots_;   // id + 1, 0 when empty
  std::vector<std::uint32_t> tuples_;  // count_ × width_
  std::vector<std::uint64_t> hashes_;  // one per id
  std::uint32_t count_ = 0;
};

// One id per row: rows whose cells have equal value_to_text texts share an id, and ids count up
// in first-seen order. The texts stay readable through `texts` (the column must outlive them).
struct CellKeys {
  std::vector<std::uint32_t> ids;
  TextIdSet texts;
};
CellKeys cell_keys(const Column& column);

// Rows grouped by the texts of several columns (a list of texts per row, compared item by item).
struct RowGroups {
  std::vector<std::uint32_t> group_of_row;
  std::vector<std::size_t> first_rows;  // one per group, in group order
};
RowGroups group_rows(const Table& table, std::span<const std::size_t> col_indexes);

}  // namespace rend
