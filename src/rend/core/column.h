#pragma once
// Columns: one immutable, shared vector of cells each, with the storage their texts point into.
// Copies of a table share its columns; an operation that changes a column builds a new one.
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace rend {

// Append-only storage for texts. What it hands out stays at the same address.
class StringArena {
 public:
  std::string_view add(std::string_view text);
  std::size_t bytes() const { return bytes_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

// One column's cells, immutable once shared. `owners` keeps alive the storage that its text cells
// point into.
struct Column {
  std::vector<CellValue> cells;
  std::vector<std::shared_ptr<const void>> owners;
};
using ColumnPtr = std::shared_ptr<const Column>;

// Builds a new column. Texts pushed by value are copied into the builder's own arena; cells taken
// from another column bring that column's owners along.
class ColumnBuilder {
 public:
  explicit ColumnBuilder(std::size_t reserve = 0);
  void push(CellValue cell) { column_->cells.push_back(cell); }
  void push_text(std::string_view text);
  // A cell of `source` (any kind); the source's storage is kept alive by the new column.
  void push_from(const Column& source, std::size_t row_idx);
  // Keep the storage of `source` alive (call once per source when pushing its cells directly).
  void keep(const Column& source);
  std::size_t size() const { return column_->cells.size(); }
  ColumnPtr finish();

 private:
  std::shared_ptr<Column> column_;
  std::shared_ptr<StringArena> arena_;
  const Column* last_kept_ = nullptr;
};

// The cells whose indexes are listed, in that order; the new column keeps the source's storage.
ColumnPtr gather_column(const Column& column, std::span<const std::size_t> row_indexes);

}  // namespace rend
