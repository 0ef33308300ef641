// Sorting the rows of a table by one column.
//
// The comparison (column_sort_less) puts blanks last, compares two numbers as numbers, two dates
// (or a number and a date) by their date keys and everything else by lower-cased text. On a column
// that mixes numbers with other texts this is not a strict weak order (9 < 10 numerically,
// "10" < "5x" and "5x" < "9" by text), so std::sort and std::stable_sort would be undefined
// there. We sort with our own merge sort, which only ever asks less(a, b), places every row
// exactly once and terminates whatever the answers; for a strict weak order it gives the one
// stable order.
//
// The keys (number, date key, lower-cased text) are read once per distinct text of a text cell
// (once per cell for other cells) instead of once per comparison; they give the same answers as
// column_sort_less on the cells.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cell_text.h"
#include "core/sorting.h"
#include "core/text_set.h"
#include "filters/operators.h"

namespace rend {
namespace {

// What column_sort_less reads from one non-blank cell besides its text.
struct CellKey {
  double number = 0;
  std::int64_t date = 0;
  std::uint32_t row = 0;
  bool has_number = false;
  bool has_date = false;
  bool by_text = false;  // read through the cell's text id (see read_cell_keys)
};

// A cell key with the lower-cased cell text, for comparisons that may need it.
struct SortKey {
  CellKey cell;
  std::string_view text;
  std::uint64_t prefix = 0;  // the text's first 8 bytes, big-endian, for a quick comparison
};

std::uint64_t text_prefix(std::string_view text) {
  unsigned char bytes[8] = {};
  if (text.empty()) return 0;  // its data may be null, which memcpy must not get
  std::memcpy(bytes, text.data(), std::min<std::size_t>(8, text.size()));
  std::uint64_t prefix = 0;
  for (unsigned char byte : bytes) prefix = (prefix << 8) | byte;
  return prefix;
}

int compare_texts(const SortKey& a, const SortKey& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  const int order = a.text.compare(b.text);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

template <typename T>
int compare_values(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool key_less(const SortKey& a, const SortKey& b, bool ascending) {
  if (a.cell.has_number && b.cell.has_number) {
    if (a.cell.number < b.cell.number) return ascending;
    if (a.cell.number > b.cell.number) return !ascending;
    return false;
  }
  int order = a.cell.has_date && b.cell.has_date ? compare_values(a.cell.date, b.cell.date)
                                                 : compare_texts(a, b);
  if (!ascending) order = -order;
  return order < 0;
}

// Number and date key of a non-blank cell.
void read_number_and_date(const CellValue& cell, CellKey& key) {
  if (auto number = cell_number(cell)) {
    key.has_number = true;
    key.number = *number;
  }
  if (key.has_number) {
    key.has_date = true;
    key.date = truncate_to_int64(key.number);
  } else if (auto date = parse_cell_date(cell)) {
    key.has_date = true;
    key.date = *date;
  }
}

// The lower-cased cell text; stored in `arena` only when lower-casing changes it or the cell is
// not a text.
void read_text(const CellValue& cell, SortKey& key, StringArena& arena, std::string& scratch,
               std::string& lowered) {
  const std::string_view text = cell_text(cell, scratch);
  lowered.clear();
  append_lower(lowered, text);
  key.text = cell.is_text() && lowered == text ? text : arena.add(lowered);
  key.prefix = text_prefix(key.text);
}

// --- orders that are strict weak orders: a stable radix sort of 64-bit keys ---------------------

std::uint64_t date_order(std::int64_t value) {
  return static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63);
}

// Plain texts (no cell a number or a date): each distinct cell text is lower-cased once, the
// distinct texts are sorted, and the rows are ordered by the rank of their text. `ids` holds
// every row's id in `distinct`.
std::vector<RadixItem> text_rank_items(const TextIdSet& distinct,
                                       std::span<const std::uint32_t> ids,
                                       std::span<const CellKey> rows) {
  StringArena arena;
  std::vector<std::string_view> lowered(distinct.size());
  std::string scratch;
  for (std::uint32_t id = 0; id < distinct.size(); ++id) {
    scratch.clear();
    append_lower(scratch, distinct.key(id));
    lowered[id] = scratch == distinct.key(id) ? distinct.key(id) : arena.add(scratch);
  }
  // Sorted by the texts' first 8 bytes, then (when those are equal) by the whole texts: the order
  // of the texts themselves, with most comparisons made on integers next to each other in memory.
  struct TextOrder {
    std::uint64_t prefix;
    std::uint32_t id;
  };
  std::vector<TextOrder> by_text(distinct.size());
  for (std::uint32_t id = 0; id < by_text.size(); ++id)
    by_text[id] = {text_prefix(lowered[id]), id};
  std::sort(by_text.begin(), by_text.end(), [&](const TextOrder& a, const TextOrder& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return lowered[a.id] < lowered[b.id];
  });
  std::vector<std::uint64_t> rank(distinct.size());
  for (std::size_t pos = 1; pos < by_text.size(); ++pos) {
    const TextOrder& text = by_text[pos];
    const TextOrder& before = by_text[pos - 1];
    const bool same = text.prefix == before.prefix && lowered[text.id] == lowered[before.id];
    rank[text.id] = rank[before.id] + (same ? 0 : 1);
  }
  std::vector<RadixItem> items;
  items.reserve(rows.size());
  for (const CellKey& row : rows) items.push_back({rank[ids[row.row]], row.row});
  return items;
}

// Every row's id in `distinct`, filled in once.
void read_text_ids(const Column& column, TextIdSet& distinct, std::vector<std::uint32_t>& ids) {
  if (!ids.empty() || column.cells.empty()) return;
  ids.resize(column.cells.size());
  visit_text_ids(column, distinct,
                 [&](std::size_t row_idx, TextIdSet::Found found) { ids[row_idx] = found.id; });
}

// A text shaped like "2024-01-31": its keys are read straight from it, which is quicker than
// finding its id.
bool written_date_shape(std::string_view text) {
  return text.size() == 10 && text[4] == '-' && text[7] == '-';
}

// The number and date keys of every non-blank cell (in row order; blank rows go to `blanks`). A
// text cell's keys depend on its text alone, so other text cells are read once per distinct text
// (filling `ids`): a column that repeats its texts parses each of them once.
std::vector<CellKey> read_cell_keys(const Column& column, TextIdSet& distinct,
                                    std::vector<std::uint32_t>& ids,
                                    std::vector<std::size_t>& blanks) {
  const std::size_t row_count = column.cells.size();
  std::vector<CellKey> keys;
  keys.reserve(row_count);
  bool any_by_text = false;
  for (std::size_t row_idx = 0; row_idx < row_count; ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    if (is_blank_cell(cell)) {
      blanks.push_back(row_idx);
      continue;
    }
    CellKey key;
    key.row = static_cast<std::uint32_t>(row_idx);
    if (cell.is_text() && !written_date_shape(cell.as_text())) {
      key.by_text = true;
      any_by_text = true;
    } else {
      read_number_and_date(cell, key);
    }
    keys.push_back(key);
  }
  if (!any_by_text) return keys;
  read_text_ids(column, distinct, ids);
  std::vector<CellKey> text_keys(distinct.size());
  std::vector<std::uint8_t> text_key_read(distinct.size());
  for (CellKey& key : keys) {
    if (!key.by_text) continue;
    const std::uint32_t row = key.row;
    const std::uint32_t id = ids[row];
    if (!text_key_read[id]) {
      read_number_and_date(column.cells[row], text_keys[id]);
      text_key_read[id] = 1;
    }
    key = text_keys[id];
    key.row = row;
  }
  return keys;
}

// --- the general order ---------------------------------------------------------------------------

// The row order: non-blank rows sorted, then the blank rows in input order (blanks go last in
// both directions).
std::vector<std::size_t> sorted_order(const Column& column, bool ascending) {
  const std::size_t row_count = column.cells.size();
  std::vector<std::size_t> blanks;
  std::vector<RadixItem> items;
  items.reserve(row_count);
  // The common case first: every non-blank cell a number (NaN aside), which the loader and the
  // column's conversion make of numeric columns.
  bool all_numbers = true;
  for (std::size_t row_idx = 0; row_idx < row_count && all_numbers; ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    if (is_blank_cell(cell)) {
      blanks.push_back(row_idx);
    } else if (const auto number = cell_number(cell); number && *number == *number) {
      items.push_back({number_order(*number), static_cast<std::uint32_t>(row_idx)});
    } else {
      all_numbers = false;
    }
  }

  bool strict_weak = true;
  std::vector<CellKey> keys;
  if (!all_numbers) {
    items.clear();
    blanks.clear();
    TextIdSet distinct(std::min<std::size_t>(row_count, 1024));
    std::vector<std::uint32_t> ids;
    keys = read_cell_keys(column, distinct, ids, blanks);
    bool any_number = false;
    bool any_date = false;
    bool all_dates = true;
    for (const CellKey& key : keys) {
      any_number = any_number || key.has_number;
      any_date = any_date || key.has_date;
      all_dates = all_dates && key.has_date;
    }
    if (all_dates && !any_number) {
      for (const CellKey& key : keys) items.push_back({date_order(key.date), key.row});
    } else if (!any_date) {
      read_text_ids(column, distinct, ids);
      items = text_rank_items(distinct, ids, keys);
    } else {
      strict_weak = false;
    }
  }

  std::vector<std::size_t> order;
  order.reserve(row_count);
  if (strict_weak) {
    // Descending is the ascending order of the complemented keys, which keeps equal keys in
    // input order.
    if (!ascending) {
      for (RadixItem& item : items) item.key = ~item.key;
    }
    radix_sort(items);
    for (const RadixItem& item : items) order.push_back(item.row);
  } else {
    // Numbers mixed with dates or other texts: compared pair by pair.
    StringArena arena;
    std::string scratch;
    std::string lowered;
    std::vector<SortKey> sort_keys;
    sort_keys.reserve(keys.size());
    for (const CellKey& key : keys) {
      SortKey& sort_key = sort_keys.emplace_back(SortKey{key, {}, 0});
      read_text(column.cells[key.row], sort_key, arena, scratch, lowered);
    }
    merge_sort(sort_keys, [ascending](const SortKey& a, const SortKey& b) {
      return key_less(a, b, ascending);
    });
    for (const SortKey& key : sort_keys) order.push_back(key.cell.row);
  }
  order.insert(order.end(), blanks.begin(), blanks.end());
  return order;
}

}  // namespace

bool column_sort_less(const CellValue& a, const CellValue& b, bool ascending) {
  const bool a_blank = is_blank_cell(a);
  if (is_blank_cell(b)) return !a_blank;
  if (a_blank) return false;
  SortKey key_a;
  SortKey key_b;
  read_number_and_date(a, key_a.cell);
  read_number_and_date(b, key_b.cell);
  StringArena arena;
  std::string scratch;
  std::string lowered;
  read_text(a, key_a, arena, scratch, lowered);
  read_text(b, key_b, arena, scratch, lowered);
  return key_less(key_a, key_b, ascending);
}

Table sort_rows_by_column(const Table& table, std::string_view column, bool ascending) {
  const auto col_idx = find_column(table, column);
  if (!col_idx) return table;
  Table result = table;
  coerce_numeric_column(result, column);
  const std::vector<std::size_t> order = sorted_order(result.column(*col_idx), ascending);
  return gather_rows(result, order);
}

}  // namespace rend
