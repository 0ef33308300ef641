#pragma once
// Dense keys for grouping: cell texts (through TextIdSet), tuples of ids and 64-bit values mapped
// to small ids that count up in first-seen order. The maps are open-addressing tables over flat
// arrays, so a row costs a hash and a probe, never a heap string.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/memory_tuning.h"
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

// Tables of at least `min_rows` rows are keyed, grouped and filtered in pieces of rows on every
// core (`threads` 0: one per core, 1: never), with the results of the one-thread path. Tests
// lower the threshold.
struct QueryPieces {
  std::size_t min_rows = 2'000'000;
  unsigned threads = 0;
};
QueryPieces& query_pieces();
// The number of pieces a step over `rows` rows is split into: 1 when it runs on one thread.
std::size_t query_piece_count(std::size_t rows);
// The threads that share the pieces out.
unsigned query_threads();
// Runs task(index) for every index in [0, count) on query_threads() threads kept from one step to
// the next (starting threads for every step would cost more than many steps). The first exception
// of a task is rethrown here. A call made while another runs works through its indexes itself.
void run_query_pieces(std::size_t count, const std::function<void(std::size_t)>& task);
// The rows [begin, end) of piece `piece` of `pieces`.
inline std::size_t piece_begin(std::size_t rows, std::size_t pieces, std::size_t piece) {
  return rows / pieces * piece + std::min(piece, rows % pieces);
}
// Calls visit(piece, begin, end) for the pieces of `rows` rows, side by side.
template <typename Visit>
void for_each_piece(std::size_t rows, std::size_t pieces, Visit visit) {
  run_query_pieces(pieces, [&](std::size_t piece) {
    visit(piece, piece_begin(rows, pieces, piece), piece_begin(rows, pieces, piece + 1));
  });
}

// Allocator of the row-long arrays of the query steps (ids, bucket numbers, gathered values).
// Elements made without a value are left unset, since the steps write every one, in pieces on
// several threads (clearing them first would take a pass on one thread). Large arrays are marked
// for huge pages before they are touched: on a virtual machine a page fault per 4 KiB costs more
// than the step itself.
template <typename T>
struct RowAllocator {
  using value_type = T;
  static constexpr std::size_t kHugeFrom = std::size_t{4} << 20;  // bytes
  RowAllocator() = default;
  template <typename U>
  RowAllocator(const RowAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    T* data = std::allocator<T>{}.allocate(count);
    if (count * sizeof(T) >= kHugeFrom) advise_huge_pages(data, count * sizeof(T));
    return data;
  }
  void deallocate(T* data, std::size_t count) noexcept {
    std::allocator<T>{}.deallocate(data, count);
  }
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const RowAllocator&, const RowAllocator&) { return true; }
};
template <typename T>
using RowVector = std::vector<T, RowAllocator<T>>;
using RowIds = RowVector<std::uint32_t>;

// One id per row: rows whose cells have equal value_to_text texts share an id, and ids count up
// in first-seen order. The texts stay readable through `texts` (the column must outlive them).
struct CellKeys {
  RowIds ids;
  TextIdSet texts;
  std::vector<TextIdSet> piece_texts;  // what `texts` may point into after keying in pieces
};
CellKeys cell_keys(const Column& column);

// Rows grouped by the texts of several columns (a list of texts per row, compared item by item).
struct RowGroups {
  RowIds group_of_row;
  std::vector<std::size_t> first_rows;  // one per group, in group order
};
RowGroups group_rows(const Table& table, std::span<const std::size_t> col_indexes);

// Tuples of the rows' ids in several key lists (one id per row each) to ids counting up in
// first-seen order, with the first row of each.
RowGroups intern_row_tuples(std::span<const CellKeys> keys, std::size_t rows);

}  // namespace rend
