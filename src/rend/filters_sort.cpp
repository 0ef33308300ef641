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
// The keys (number, date key, lower-cased text) are read once per row instead of once per
// comparison; they give the same answers as column_sort_less on the cells.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "filters_internal.h"

namespace rend {
namespace {

constexpr std::size_t kInsertionRun = 24;

// Stable merge sort (insertion-sorted runs, then bottom-up merges). An element moves ahead of an
// earlier one only when less(later, earlier) holds.
template <typename T, typename Less>
void merge_sort(std::vector<T>& items, Less less) {
  const std::size_t count = items.size();
  for (std::size_t start = 0; start < count; start += kInsertionRun) {
    const std::size_t end = std::min(count, start + kInsertionRun);
    for (std::size_t idx = start + 1; idx < end; ++idx) {
      T item = std::move(items[idx]);
      std::size_t pos = idx;
      for (; pos > start && less(item, items[pos - 1]); --pos)
        items[pos] = std::move(items[pos - 1]);
      items[pos] = std::move(item);
    }
  }
  if (count <= kInsertionRun) return;
  std::vector<T> buffer(count);
  for (std::size_t width = kInsertionRun; width < count; width *= 2) {
    for (std::size_t low = 0; low < count; low += 2 * width) {
      const std::size_t mid = std::min(low + width, count);
      const std::size_t high = std::min(low + 2 * width, count);
      std::size_t left = low;
      std::size_t right = mid;
      std::size_t out = low;
      while (left < mid && right < high) {
        buffer[out++] =
            less(items[right], items[left]) ? std::move(items[right++]) : std::move(items[left++]);
      }
      while (left < mid) buffer[out++] = std::move(items[left++]);
      while (right < high) buffer[out++] = std::move(items[right++]);
    }
    items.swap(buffer);
  }
}

// What column_sort_less reads from one non-blank cell.
struct SortKey {
  std::string_view text;     // lower-cased cell text (filled only where texts are compared)
  std::uint64_t prefix = 0;  // its first 8 bytes, big-endian, for a quick byte comparison
  double number = 0;
  std::int64_t date = 0;
  std::uint32_t row = 0;
  bool has_number = false;
  bool has_date = false;
};

std::uint64_t text_prefix(std::string_view text) {
  unsigned char bytes[8] = {};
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
  if (a.has_number && b.has_number) {
    if (a.number < b.number) return ascending;
    if (a.number > b.number) return !ascending;
    return false;
  }
  int order = a.has_date && b.has_date ? compare_values(a.date, b.date) : compare_texts(a, b);
  if (!ascending) order = -order;
  return order < 0;
}

// Number and date key of a non-blank cell.
void read_number_and_date(const CellValue& cell, SortKey& key) {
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

std::vector<std::size_t> sorted_order(const Column& column, bool ascending) {
  std::vector<SortKey> keys;
  std::vector<std::size_t> blanks;
  keys.reserve(column.cells.size());
  bool all_numbers = true;  // every key a number that is not NaN: numeric order
  bool any_number = false;
  bool all_dates = true;
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    const CellValue& cell = column.cells[row_idx];
    if (is_blank_cell(cell)) {
      blanks.push_back(row_idx);
      continue;
    }
    SortKey key;
    key.row = static_cast<std::uint32_t>(row_idx);
    read_number_and_date(cell, key);
    all_numbers = all_numbers && key.has_number && key.number == key.number;
    any_number = any_number || key.has_number;
    all_dates = all_dates && key.has_date;
    keys.push_back(key);
  }

  std::vector<std::size_t> order;
  order.reserve(column.cells.size());
  const auto collect = [&](const auto& items) {
    for (const auto& item : items) order.push_back(item.row);
  };
  if (all_numbers) {
    struct NumberKey {
      double number;
      std::uint32_t row;
    };
    std::vector<NumberKey> items;
    items.reserve(keys.size());
    for (const SortKey& key : keys) items.push_back({key.number, key.row});
    if (ascending) {
      merge_sort(items, [](const NumberKey& a, const NumberKey& b) { return a.number < b.number; });
    } else {
      merge_sort(items, [](const NumberKey& a, const NumberKey& b) { return a.number > b.number; });
    }
    collect(items);
  } else {
    // Texts are compared only between cells that are not both dates.
    if (!all_dates) {
      auto arena = std::make_unique<StringArena>();
      std::string scratch;
      std::string lowered;
      for (SortKey& key : keys) read_text(column.cells[key.row], key, *arena, scratch, lowered);
      merge_sort(keys, [ascending](const SortKey& a, const SortKey& b) {
        return key_less(a, b, ascending);
      });
      collect(keys);
    } else if (!any_number) {
      merge_sort(keys, [ascending](const SortKey& a, const SortKey& b) {
        return ascending ? a.date < b.date : a.date > b.date;
      });
      collect(keys);
    } else {
      merge_sort(keys, [ascending](const SortKey& a, const SortKey& b) {
        return key_less(a, b, ascending);
      });
      collect(keys);
    }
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
  read_number_and_date(a, key_a);
  read_number_and_date(b, key_b);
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
