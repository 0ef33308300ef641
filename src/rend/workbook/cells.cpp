// SheetCells: the cells of one sheet, collected in reader order and turned into columns.
#include <algorithm>
#include <utility>

#include "core/memory_budget.h"
#include "workbook/reader.h"

namespace rend {
namespace {

// Columns beyond the widest sheet a spreadsheet program writes (XFD) mean a damaged file.
constexpr std::uint32_t kMaxColumns = 16384;
constexpr std::size_t kMaxRows = std::size_t{1} << 20;
// Empty cells inside the used range cost as much as full ones. A range may always hold this many
// cells, and beyond it up to kSparseFactor times the cells the sheet really holds: a sheet with
// cells only at A1 and XFD1048576 is refused instead of allocating 17 billion cells.
constexpr std::size_t kBaseAllowance = std::size_t{4} << 20;
constexpr std::size_t kSparseFactor = 32;
constexpr std::size_t kFirstColumnSize = 1024;
constexpr std::size_t kRoomStep = std::size_t{64} << 10;
// Every 65,536 cells the memory the texts take is checked.
constexpr std::size_t kTextCheckMask = 0xffff;

// Parts that shared an arena keep it once.
void add_owner(std::vector<std::shared_ptr<const void>>& owners,
               std::shared_ptr<const void> owner) {
  if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
    owners.push_back(std::move(owner));
  }
}

}  // namespace

SheetCells::SheetCells(DateSystem date_system)
    : SheetCells(date_system, std::make_shared<StringArena>()) {}

SheetCells::SheetCells(DateSystem date_system, std::shared_ptr<StringArena> arena)
    : date_system_(date_system), arena_(std::move(arena)) {}

std::size_t SheetCells::allowance() const { return kBaseAllowance + kSparseFactor * present_; }

void SheetCells::size_hint(std::uint32_t rows, std::uint32_t cols) {
  if (rows > 0 && cols > 0 && std::size_t{rows} * cols <= kBaseAllowance) hint_rows_ = rows;
}

void SheetCells::keep(std::shared_ptr<const void> storage) {
  owners_.push_back(std::move(storage));
}

void SheetCells::clear() {
  arena_ = std::make_shared<StringArena>();
  appended_owners_.clear();
  columns_.clear();
  stragglers_.clear();
  base_row_ = min_row_ = max_row_ = min_col_ = max_col_ = 0;
  hint_rows_ = present_ = slots_ = text_bytes_ = appended_bytes_ = expected_rows_ = 0;
  over_budget_ = false;
}

CellValue SheetCells::to_value(const WorkbookCell& cell) {
  if (cell.stable_text) return CellValue::text_ref(cell.text);
  const std::size_t before = arena_->bytes();
  const CellValue value = cell_to_value(cell, date_system_, *arena_);
  text_bytes_ += arena_->bytes() - before;
  return value;
}

bool SheetCells::fits_budget(std::size_t more_slots, std::size_t more_text) {
  // What the cells take once moved into columns: their slots, the cells seen out of order and the
  // texts copied for them, besides what they point into.
  std::size_t bytes = saturating_product(saturating_sum(slots_, more_slots), sizeof(CellValue));
  bytes = saturating_sum(bytes, stragglers_.size() * sizeof(Straggler));
  bytes = saturating_sum(bytes, text_bytes_ + appended_bytes_ + charged_);
  bytes = saturating_sum(bytes, more_text);
  if (bytes > memory_budget()) over_budget_ = true;
  return !over_budget_;
}

bool SheetCells::outgrown() {
  over_budget_ = true;
  return false;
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
    // the exact size when doubling would exceed the allowance. Room already reserved (by
    // append()) is taken a step at a time: growing into it never copies, and the cells are
    // written, so touched, only as far as they are needed.
    std::size_t size;
    if (offset < column.capacity()) {
      size = std::min(column.capacity(), std::max(offset + 1, column.size() + kRoomStep));
    } else {
      size = std::max({offset + 1, column.size() * 2, kFirstColumnSize, hint_rows_});
      if (slots_ + (size - column.size()) > allowance()) size = offset + 1;
    }
    const std::size_t grow = size - column.size();
    if (slots_ + grow > allowance()) return outgrown();
    if (!fits_budget(grow)) return false;
    slots_ += grow;
    column.resize(size);
  }
  column[offset] = value;
  return true;
}

void SheetCells::expect_growth(std::uint64_t read_bytes, std::uint64_t total_bytes) {
  if (present_ == 0 || read_bytes == 0 || total_bytes <= read_bytes) return;
  // A little more than the density so far promises: a short guess costs a copy of every column,
  // a long one only address space. Example: 4,000 rows in the first 2 MB of a 500 MB part give
  // room for about 1,030,000 rows.
  const double rows = static_cast<double>(std::size_t{max_row_} - base_row_ + 1);
  const double expected =
      rows * static_cast<double>(total_bytes) / static_cast<double>(read_bytes) * 1.03;
  expected_rows_ = static_cast<std::size_t>(std::min(expected, static_cast<double>(kMaxRows)));
}

std::size_t SheetCells::room_for(std::size_t size, std::size_t capacity,
                                 std::size_t allowance) const {
  if (expected_rows_ >= size) return expected_rows_;
  // Doubling, or the exact size when doubling would exceed the allowance.
  const std::size_t room = std::max({size, capacity * 2, hint_rows_});
  return slots_ + (room - size) > allowance ? size : room;
}

bool SheetCells::append(SheetCells&& later) {
  if (later.present_ == 0) return true;
  if (present_ == 0) {
    // Nothing here yet: the later part's cells are exactly what adding them here would give.
    const std::size_t hint = hint_rows_;
    const std::size_t charged = charged_;
    const std::size_t expected = expected_rows_;
    std::vector<std::shared_ptr<const void>> owners = std::move(owners_);
    std::vector<std::shared_ptr<const void>> appended = std::move(appended_owners_);
    const std::size_t appended_bytes = appended_bytes_ + text_bytes_;
    add_owner(appended, arena_);
    *this = std::move(later);
    owners_ = std::move(owners);
    for (auto& owner : appended_owners_) add_owner(appended, std::move(owner));
    appended_owners_ = std::move(appended);
    appended_bytes_ += appended_bytes;
    hint_rows_ = std::max(hint_rows_, hint);
    charged_ = charged;
    expected_rows_ = expected;
    return fits_budget(0);
  }
  if (later.min_row_ <= max_row_) return false;
  const std::size_t present = present_ + later.present_;
  const std::size_t allowance = kBaseAllowance + kSparseFactor * present;
  // Each later column lands at its base row; its rows past its last cell are not needed.
  const std::size_t offset = later.base_row_ - base_row_;
  const std::size_t later_height = std::size_t{later.max_row_} - later.base_row_ + 1;
  std::size_t slots = slots_;  // cells held once merged
  std::size_t room = slots_;   // cells allocated once merged
  for (std::size_t col = 0; col < later.columns_.size(); ++col) {
    if (later.columns_[col].empty()) continue;
    const std::size_t old_size = col < columns_.size() ? columns_[col].size() : 0;
    const std::size_t capacity = col < columns_.size() ? columns_[col].capacity() : 0;
    const std::size_t size = offset + std::min(later.columns_[col].size(), later_height);
    if (size > old_size) slots += size - old_size;
    if (size > capacity) room += room_for(size, capacity, allowance) - old_size;
  }
  for (const Straggler& straggler : later.stragglers_) {
    // Below the later part's base row but below none of these rows: column cells here.
    const std::size_t old_size =
        straggler.col < columns_.size() ? columns_[straggler.col].size() : 0;
    const std::size_t size = straggler.row - base_row_ + 1;
    if (size > old_size) slots += size - old_size;
  }
  if (slots > allowance) return false;
  const std::size_t later_text = later.text_bytes_ + later.appended_bytes_;
  if (!fits_budget(std::max(slots, room) - slots_, later_text)) return false;

  if (later.columns_.size() > columns_.size()) columns_.resize(later.columns_.size());
  for (std::size_t col = 0; col < later.columns_.size(); ++col) {
    std::vector<CellValue>& cells = later.columns_[col];
    if (cells.empty()) continue;
    std::vector<CellValue>& column = columns_[col];
    const std::size_t keep = std::min(cells.size(), later_height);
    const std::size_t size = offset + keep;
    if (column.capacity() < size) column.reserve(room_for(size, column.capacity(), allowance));
    column.resize(offset);  // drops the room past this column's last row (empty cells)
    column.insert(column.end(), cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(keep));
    std::vector<CellValue>().swap(cells);
  }
  for (const Straggler& straggler : later.stragglers_) {
    std::vector<CellValue>& column = columns_[straggler.col];
    const std::size_t at = straggler.row - base_row_;
    if (column.size() <= at) column.resize(at + 1);
    column[at] = straggler.value;
  }
  slots_ = 0;
  for (const std::vector<CellValue>& column : columns_) slots_ += column.size();
  present_ = present;
  max_row_ = later.max_row_;
  min_col_ = std::min(min_col_, later.min_col_);
  max_col_ = std::max(max_col_, later.max_col_);
  appended_bytes_ += later_text;
  add_owner(appended_owners_, std::move(later.arena_));
  for (auto& owner : later.appended_owners_) add_owner(appended_owners_, std::move(owner));
  later = SheetCells(date_system_);
  return true;
}

bool SheetCells::finish(Range& range) {
  range = Range{};
  if (present_ == 0) return true;
  const std::size_t height = std::size_t{max_row_} - min_row_ + 1;
  const std::size_t width = std::size_t{max_col_} - min_col_ + 1;
  if (height > allowance() / width) return outgrown();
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
  owners.insert(owners.end(), appended_owners_.begin(), appended_owners_.end());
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
