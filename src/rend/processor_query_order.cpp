// ORDER BY: one stable sort of a row permutation per entry, the last entry first.
//
// The row comparison (a cell against the other row's text) is not always a strict weak order:
// "nan" among numbers, " 5" (a number on one side, a text on the other) and columns that mix
// numbers with texts sorting between them contradict themselves. Such columns take merge_sort
// (sorting.h), which copes; plain numbers and plain texts sort by a key with radix_sort.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "query.h"
#include "query_keys.h"
#include "sorting.h"

namespace rend {

namespace {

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

// How a column's rows compare. Plain numbers (every row has one number on both sides, none NaN)
// and plain texts (no row is numeric as a text, so every comparison is by bytes) are strict weak
// orders: they sort by a 64-bit key with a radix sort. Everything else takes the merge sort.
enum class KeyKind { kPlainNumbers, kPlainTexts, kMixed };

KeyKind classify(const Column& column) {
  bool plain_numbers = true;
  bool any_text_number = false;
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    prefetch_text_ahead(column.cells, row_idx);
    const CellValue& cell = column.cells[row_idx];
    if (cell.is_number()) {
      any_text_number = true;
      continue;
    }
    std::optional<double> text_number;
    if (cell.is_text()) text_number = exact_number(cell.as_text());
    // A text with white space around a number has a number only as row a: not plain.
    plain_numbers = plain_numbers && text_number && !std::isnan(*text_number);
    any_text_number = any_text_number || text_number;
    if (!plain_numbers && any_text_number) return KeyKind::kMixed;
  }
  if (plain_numbers) return KeyKind::kPlainNumbers;
  return any_text_number ? KeyKind::kMixed : KeyKind::kPlainTexts;
}

// Every row's SortKey, for a mixed column.
struct MixedKeys {
  std::vector<SortKey> keys;
  StringArena texts;  // texts of cells that are neither text nor null
};

void build_keys(const Column& column, MixedKeys& out) {
  out.keys.resize(column.cells.size());
  std::string buffer;
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    SortKey& key = out.keys[row_idx];
    if (cell.is_text()) {
      key.text = cell.as_text();
    } else if (!cell.is_null()) {
      key.text = out.texts.add(cell_text(cell, buffer));
    }
    if (cell.is_number()) {
      key.as_cell = key.as_text = cell.number();
      key.has_cell_number = key.has_text_number = true;
    } else if (cell.is_text()) {
      if (const std::optional<double> number = parse_number(key.text)) {
        key.as_cell = *number;
        key.has_cell_number = true;
        if (const std::optional<double> exact = exact_number(key.text)) {
          key.as_text = *exact;
          key.has_text_number = true;
        }
      }
    }
  }
}

// Each row's rank among the distinct texts of the column, in byte order.
std::vector<std::uint64_t> text_ranks(const Column& column) {
  const CellKeys keys = cell_keys(column);
  std::vector<std::uint32_t> by_text(keys.texts.size());
  std::iota(by_text.begin(), by_text.end(), 0u);
  std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) {
    return keys.texts.key(a) < keys.texts.key(b);
  });
  std::vector<std::uint64_t> rank_of_id(by_text.size());
  for (std::size_t rank = 0; rank < by_text.size(); ++rank) rank_of_id[by_text[rank]] = rank;
  std::vector<std::uint64_t> ranks(keys.ids.size());
  for (std::size_t row_idx = 0; row_idx < ranks.size(); ++row_idx) {
    ranks[row_idx] = rank_of_id[keys.ids[row_idx]];
  }
  return ranks;
}

// One stable pass over the permutation by one column.
void sort_pass(const Column& column, bool descending, std::vector<std::uint32_t>& order) {
  const KeyKind kind = classify(column);
  if (kind == KeyKind::kMixed) {
    MixedKeys keys;
    build_keys(column, keys);
    merge_sort(order, [&](std::uint32_t a, std::uint32_t b) {
      return key_less(keys.keys[a], keys.keys[b], descending);
    });
    return;
  }
  std::vector<std::uint64_t> row_keys;
  if (kind == KeyKind::kPlainNumbers) {
    row_keys.reserve(column.cells.size());
    for (const CellValue& cell : column.cells) {
      row_keys.push_back(number_order(cell_number(cell).value_or(0)));
    }
  } else {
    row_keys = text_ranks(column);
  }
  std::vector<RadixItem> items;
  items.reserve(order.size());
  // Descending: the complement reverses the order and keeps equal keys equal (so stable).
  for (std::uint32_t row : order) {
    items.push_back({descending ? ~row_keys[row] : row_keys[row], row});
  }
  radix_sort(items);
  for (std::size_t at = 0; at < items.size(); ++at) order[at] = items[at].row;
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
