// ORDER BY: one stable sort of a row permutation per entry, the last entry first.
//
// The row comparison (a cell against the other row's text) is not always a strict weak order:
// "nan" among numbers, " 5" (a number on one side, a text on the other) and columns that mix
// numbers with texts sorting between them contradict themselves. std::stable_sort with such a
// comparison is undefined behaviour, so we sort with our own merge sort, which only ever asks
// less(a, b), moves each item exactly once per merge and so always yields a permutation; where the
// comparison is consistent it is the ordinary stable order.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "query.h"
#include "query_keys.h"

namespace rend {

namespace {

// Bottom-up merge sort: insertion-sorted runs, then merges taking the right item only when it is
// strictly less than the left one (stable).
template <typename T, typename Less>
void merge_sort(std::vector<T>& items, Less less) {
  constexpr std::size_t kRun = 24;
  const std::size_t count = items.size();
  for (std::size_t start = 0; start < count; start += kRun) {
    const std::size_t end = std::min(start + kRun, count);
    for (std::size_t at = start + 1; at < end; ++at) {
      T item = items[at];
      std::size_t to = at;
      for (; to > start && less(item, items[to - 1]); --to) items[to] = items[to - 1];
      items[to] = item;
    }
  }
  if (count <= kRun) return;
  std::vector<T> buffer(count);
  for (std::size_t width = kRun; width < count; width *= 2) {
    for (std::size_t left = 0; left < count; left += 2 * width) {
      const std::size_t mid = std::min(left + width, count);
      const std::size_t right = std::min(left + 2 * width, count);
      std::size_t from_left = left;
      std::size_t from_right = mid;
      std::size_t out = left;
      while (from_left < mid && from_right < right) {
        buffer[out++] =
            less(items[from_right], items[from_left]) ? items[from_right++] : items[from_left++];
      }
      out = std::copy(items.begin() + from_left, items.begin() + mid, buffer.begin() + out) -
            buffer.begin();
      std::copy(items.begin() + from_right, items.begin() + right, buffer.begin() + out);
    }
    items.swap(buffer);
  }
}

// What one row brings to a comparison: as row a, its cell's number (the text trimmed before
// parsing); as row b, the number of its text parsed as it stands; on either side, its text.
struct SortKey {
  double as_cell = 0;
  double as_text = 0;
  std::string_view text;
  bool has_cell_number = false;
  bool has_text_number = false;
};

bool key_less(const SortKey& a, const SortKey& b, bool descending) {
  if (a.has_cell_number && b.has_text_number) {
    if (std::isnan(a.as_cell) || std::isnan(b.as_text)) return false;
    return descending ? a.as_cell > b.as_text : a.as_cell < b.as_text;
  }
  const int order = a.text.compare(b.text);
  return descending ? order > 0 : order < 0;
}

struct ColumnKeys {
  std::vector<SortKey> keys;
  bool plain_numbers = true;  // every row has one number on both sides, none NaN
  StringArena texts;          // texts of cells that are not text cells
};

// Texts of number cells are written only when some row compares by text.
void build_keys(const Column& column, ColumnKeys& out) {
  out.keys.resize(column.cells.size());
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    SortKey& key = out.keys[row_idx];
    if (cell.is_number()) {
      key.as_cell = key.as_text = cell.number();
      key.has_cell_number = key.has_text_number = true;
      continue;
    }
    if (cell.is_text()) {
      key.text = cell.as_text();
      if (const std::optional<double> number = parse_number(key.text)) {
        key.as_cell = *number;
        key.has_cell_number = true;
        if (const std::optional<double> exact = exact_number(key.text)) {
          key.as_text = *exact;
          key.has_text_number = true;
        }
      }
    } else if (!cell.is_null()) {
      key.text = out.texts.add(value_to_text(cell));
    }
    out.plain_numbers =
        out.plain_numbers && key.has_cell_number && key.has_text_number && !std::isnan(key.as_cell);
  }
  if (out.plain_numbers) return;
  std::string buffer;
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    if (cell.is_number()) out.keys[row_idx].text = out.texts.add(cell_text(cell, buffer));
  }
}

// One stable pass over the permutation by one column.
void sort_pass(const Column& column, bool descending, std::vector<std::uint32_t>& order) {
  ColumnKeys keys;
  build_keys(column, keys);
  if (keys.plain_numbers) {
    // A strict weak order (no NaN; -0 equals 0): sort the values with their rows, side by side.
    std::vector<std::pair<double, std::uint32_t>> items;
    items.reserve(order.size());
    for (std::uint32_t row : order) items.emplace_back(keys.keys[row].as_cell, row);
    if (descending) {
      merge_sort(items, [](const auto& a, const auto& b) { return a.first > b.first; });
    } else {
      merge_sort(items, [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (std::size_t at = 0; at < items.size(); ++at) order[at] = items[at].second;
    return;
  }
  merge_sort(order, [&](std::uint32_t a, std::uint32_t b) {
    return key_less(keys.keys[a], keys.keys[b], descending);
  });
}

}  // namespace

bool order_by_row_less(const Table& table, std::size_t row_a, std::size_t row_b,
                       std::size_t col_idx, bool descending) {
  const Comparison order =
      compare_value_text(table.cell(row_a, col_idx), value_to_text(table.cell(row_b, col_idx)));
  return order == (descending ? Comparison::kGreater : Comparison::kLess);
}

Result<Table> apply_order_by(const Table& table, std::span<const OrderBy> order_by) {
  if (order_by.empty()) return table;
  std::vector<std::uint32_t> order(table.row_count);
  std::iota(order.begin(), order.end(), 0u);
  for (auto entry = order_by.rbegin(); entry != order_by.rend(); ++entry) {
    const std::optional<std::size_t> col_idx = table.find(entry->column);
    if (!col_idx) return fail(std::string(kOrderColumnNotFound) + entry->column);
    if (table.row_count >= 2) sort_pass(table.column(*col_idx), entry->descending, order);
  }
  const std::vector<std::size_t> rows(order.begin(), order.end());
  return gather_rows(table, rows);
}

}  // namespace rend
