// SheetCells: the cells of one sheet, collected in reader order and turned into columns.
#include <algorithm>
#include <utility>

#include "core/memory_budget.h"
#include "workbook/reader.h"

namespace rend {
namespace {

// Columns beyond the widest sheet a spreadsheet program writes (XFD) mean a damaged file.
constexpr std::uint32_t kMaxColumns = 16384;
// Empty cells inside the used range cost as much as full ones. A range may always hold this many
// cells, and beyond it up to kSparseFactor times the cells the sheet really holds: a sheet with
// cells only at A1 and XFD1048576 is refused instead of allocating 17 billion cells.
constexpr std::size_t kBaseAllowance = std::size_t{4} << 20;
constexpr std::size_t kSparseFactor = 32;
constexpr std::size_t kFirstColumnSize = 1024;
// Every 65,536 cells the memory the texts take is checked.
constexpr std::size_t kTextCheckMask = 0xffff;

}  // namespace

SheetCells::SheetCells(DateSystem date_system)
    : date_system_(date_system), arena_(std::make_shared<StringArena>()) {}

std::size_t SheetCells::allowance() const { return kBaseAllowance + kSparseFactor * present_; }

void SheetCells::size_hint(std::uint32_t rows, std::uint32_t cols) {
  if (rows > 0 && cols > 0 && std::size_t{rows} * cols <= kBaseAllowance) hint_rows_ = rows;
}

void SheetCells::keep(std::shared_ptr<const void> storage) {
  owners_.push_back(std::move(storage));
}

void SheetCells::clear() {
  arena_ = std::make_shared<StringArena>();
  columns_.clear();
  stragglers_.clear();
  base_row_ = min_row_ = max_row_ = min_col_ = max_col_ = 0;
  hint_rows_ = present_ = slots_ = 0;
  over_budget_ = false;
}

CellValue SheetCells::to_value(const WorkbookCell& cell) {
  if (cell.stable_text) return CellValue::text_ref(cell.text);
  return cell_to_value(cell, date_system_, *arena_);
}

bool SheetCells::fits_budget(std::size_t more_slots) {
  // What the cells take once moved into columns: their slots, the cells seen out of order and the
  // texts copied for them, besides what they point into.
  std::size_t bytes = saturating_product(slots_ + more_slots, sizeof(CellValue));
  bytes = saturating_sum(bytes, stragglers_.size() * sizeof(Straggler));
  bytes = saturating_sum(bytes, arena_->bytes() + charged_);
  if (bytes > memory_budget()) over_budget_ = true;
  return !over_budget_;
}

bool SheetCells::add(std::uint32_t row, std::uint32_t col, const WorkbookCell& cell) {
  if (cell.kind == WorkbookCellKind::kEmpty) return true;
  if (col >= kMaxColumns) return false;
  // Texts fill slots that are already counted: look at their growth now and then.
  if ((present_ & kTextCheckMask) == 0 && !fits_budget(0)) return false;
  const CellValue value = to_value(cell);
  if (present_ == 0) {
    base_row_ = min_row_ = max_row_ = row;
    min_col_ = max_col_ = col;
  } else {
    min_row_ = std::min(min_row_, row);
    max_row_ = std::max(max_row_, row);
    min_col_ = std::min(min_col_, col);
    max_col_ = std::max(max_col_, col);
  }
  ++present_;
  if (row < base_row_) {  // rows out of order: rare, kept aside and placed by finish()
    if (!fits_budget(1)) return false;
    stragglers_.push_back({row, col, value});
    return true;
  }
  if (col >= columns_.size()) columns_.resize(col + 1);
  std::vector<CellValue>& column = columns_[col];
  const std::size_t offset = row - base_row_;
  if (offset >= column.size()) {
    // Grow by doubling (the rows past the last cell are cut again by finish()), falling back to
    // the exact size when doubling would exceed the allowance.
    std::size_t size = std::max({offset + 1, column.size() * 2, kFirstColumnSize, hint_rows_});
    if (slots_ + (size - column.size()) > allowance()) size = offset + 1;
    const std::size_t grow = size - column.size();
    if (slots_ + grow > allowance() || !fits_budget(grow)) return false;
    slots_ += grow;
    column.resize(size);
  }
  column[offset] = value;
  return true;
}

bool SheetCells::finish(Range& range) {
  range = Range{};
  if (present_ == 0) return true;
  const std::size_t height = std::size_t{max_row_} - min_row_ + 1;
  const std::size_t width = std::size_t{max_col_} - min_col_ + 1;
  if (height > allowance() / width) return false;
  // The rectangle's cells, less those already held in slots.
  const std::size_t cells = height * width;
  if (!fits_budget(cells > slots_ ? cells - slots_ : 0)) return false;
  const std::size_t shift = base_row_ - min_row_;

  std::vector<std::vector<CellValue>> full(width);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    const std::size_t col = min_col_ + col_idx;
    std::vector<CellValue>& cells = full[col_idx];
    if (col < columns_.size()) cells = std::move(columns_[col]);
    if (shift > 0) cells.insert(cells.begin(), shift, CellValue{});
    cells.resize(height);
  }
  for (const Straggler& straggler : stragglers_) {
    full[straggler.col - min_col_][straggler.row - min_row_] = straggler.value;
  }
  columns_.clear();
  stragglers_.clear();

  std::vector<std::shared_ptr<const void>> owners = owners_;
  owners.push_back(arena_);
  range.row_count = height - 1;
  range.header.reserve(width);
  range.columns.reserve(width);
  for (std::vector<CellValue>& cells : full) {
    range.header.push_back(cells.front());
    cells.erase(cells.begin());
    auto column = std::make_shared<Column>();
    column->cells = std::move(cells);
    column->owners = owners;
    range.columns.push_back(std::move(column));
  }
  return true;
}

}  // namespace rend
