// ORDER BY: one stable sort of a row permutation per entry, the last entry first.
//
// The row comparison (a cell against the other row's text) is not always a strict weak order:
// "nan" among numbers, " 5" (a number on one side, a text on the other) and columns that mix
// numbers with texts sorting between them contradict themselves. Such columns take merge_sort
// (sorting.h), which copes; plain numbers and plain texts sort by a key with radix_sort.
#include "query/order.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/cell_text.h"
#include "core/parallel.h"
#include "core/sorting.h"
#include "query/keys.h"
#include "query/where.h"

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

struct KeyCounts {
  bool plain_numbers = true;
  bool any_text_number = false;
};

KeyCounts classify_rows(const Column& column, std::size_t begin, std::size_t end) {
  bool plain_numbers = true;
  bool any_text_number = false;
  for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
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
    if (!plain_numbers && any_text_number) break;
  }
  return {plain_numbers, any_text_number};
}

KeyKind classify(const Column& column) {
  const std::size_t rows = column.cells.size();
  const std::size_t pieces = query_piece_count(rows);
  std::vector<KeyCounts> parts(pieces);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    parts[piece] = classify_rows(column, begin, end);
  });
  KeyCounts all;
  for (const KeyCounts& part : parts) {
    all.plain_numbers = all.plain_numbers && part.plain_numbers;
    all.any_text_number = all.any_text_number || part.any_text_number;
  }
  if (all.plain_numbers) return KeyKind::kPlainNumbers;
  return all.any_text_number ? KeyKind::kMixed : KeyKind::kPlainTexts;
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

// Each distinct text's rank in byte order, by text id.
std::vector<std::uint64_t> text_ranks(const CellKeys& keys) {
  std::vector<std::uint32_t> by_text(keys.texts.size());
  std::iota(by_text.begin(), by_text.end(), 0u);
  std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) {
    return keys.texts.key(a) < keys.texts.key(b);
  });
  std::vector<std::uint64_t> rank_of_id(by_text.size());
  for (std::size_t rank = 0; rank < by_text.size(); ++rank) rank_of_id[by_text[rank]] = rank;
  return rank_of_id;
}

// A stable sort by key, in pieces: each piece radix-sorted on its own, then neighbours merged
// (the left one first among equal keys) until one run is left; the same order as one radix sort.
void stable_sort_by_key(std::vector<RadixItem>& items, std::vector<RadixItem>& buffer) {
  const std::size_t count = items.size();
  const std::size_t pieces = query_piece_count(count);
  if (pieces == 1) {
    radix_sort(items, buffer);
    return;
  }
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t piece = 0; piece <= pieces; ++piece)
    bounds[piece] = piece_begin(count, pieces, piece);
  run_query_pieces(pieces, [&](std::size_t piece) {
    std::vector<RadixItem> part(items.begin() + static_cast<std::ptrdiff_t>(bounds[piece]),
                                items.begin() + static_cast<std::ptrdiff_t>(bounds[piece + 1]));
    std::vector<RadixItem> scratch;
    radix_sort(part, scratch);
    std::copy(part.begin(), part.end(), items.begin() + static_cast<std::ptrdiff_t>(bounds[piece]));
  });
  buffer.resize(count);
  const auto by_key = [](const RadixItem& a, const RadixItem& b) { return a.key < b.key; };
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    std::vector<std::size_t> merged_bounds;
    for (std::size_t run = 0; run < runs; run += 2) merged_bounds.push_back(bounds[run]);
    merged_bounds.push_back(count);
    run_query_pieces((runs + 1) / 2, [&](std::size_t pair) {
      const auto at = [&](std::size_t bound) {
        return items.begin() + static_cast<std::ptrdiff_t>(bounds[bound]);
      };
      const auto out = buffer.begin() + static_cast<std::ptrdiff_t>(bounds[2 * pair]);
      if (2 * pair + 1 == runs) {
        std::copy(at(2 * pair), at(2 * pair + 1), out);
      } else {
        std::merge(at(2 * pair), at(2 * pair + 1), at(2 * pair + 1), at(2 * pair + 2), out, by_key);
      }
    });
    items.swap(buffer);
    bounds = std::move(merged_bounds);
  }
}

// Memory of the passes, reused from one to the next.
struct SortScratch {
  std::vector<RadixItem> items;
  std::vector<RadixItem> buffer;
};

// One stable pass over the permutation by one column.
void sort_pass(const Column& column, bool descending, std::vector<std::size_t>& order,
               SortScratch& scratch) {
  const KeyKind kind = classify(column);
  if (kind == KeyKind::kMixed) {
    MixedKeys keys;
    build_keys(column, keys);
    merge_sort(order, [&](std::size_t a, std::size_t b) {
      return key_less(keys.keys[a], keys.keys[b], descending);
    });
    return;
  }
  // Descending: the complement reverses the order and keeps equal keys equal (so stable).
  const std::uint64_t flip = descending ? ~std::uint64_t{0} : 0;
  std::vector<RadixItem>& items = scratch.items;
  items.clear();
  items.resize(order.size());
  const std::size_t count = order.size();
  const std::size_t pieces = query_piece_count(count);
  const auto fill = [&](auto key_of) {
    run_query_pieces(pieces, [&](std::size_t piece) {
      for (std::size_t at = piece_begin(count, pieces, piece),
                       end = piece_begin(count, pieces, piece + 1);
           at < end; ++at) {
        items[at] = {key_of(order[at]) ^ flip, static_cast<std::uint32_t>(order[at])};
      }
    });
  };
  if (kind == KeyKind::kPlainNumbers) {
    fill([&](std::size_t row) { return number_order(cell_number(column.cells[row]).value_or(0)); });
  } else {
    const CellKeys keys = cell_keys(column);
    const std::vector<std::uint64_t> rank_of_id = text_ranks(keys);
    fill([&](std::size_t row) { return rank_of_id[keys.ids[row]]; });
  }
  stable_sort_by_key(items, scratch.buffer);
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
  std::vector<std::size_t> order(table.row_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  SortScratch scratch;
  for (auto entry = order_by.rbegin(); entry != order_by.rend(); ++entry) {
    const std::optional<std::size_t> col_idx = table.find(entry->column);
    if (!col_idx) return fail(std::string(kOrderColumnNotFound) + entry->column);
    if (table.row_count >= 2) {
      sort_pass(table.column(*col_idx), entry->descending, order, scratch);
    }
  }
  return gather_rows(table, order);
}

}  // namespace rend
