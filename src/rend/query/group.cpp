// GROUP BY, pivot, the six aggregations and the totals.
//
// Rows are first numbered by group (and, for a pivot, by group and pivot key: a "bucket"); every
// aggregation then runs in one pass over its column, adding into its bucket's accumulator in row
// order, which is the order within each group.
#include "query/group.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "core/cell_text.h"
#include "core/memory_budget.h"
#include "core/parallel.h"
#include "core/sorting.h"
#include "query/keys.h"
#include "query/where.h"

namespace rend {

namespace {

// What an aggregation builds for every bucket, at most: its accumulators (a sum and a count, or
// a best value and a flag, or a distinct count's row item), its cell, and the output cell.
constexpr std::size_t kBytesPerAggregate = 48;

// Whether building `buckets` buckets of `aggregates` aggregations each (plus `fixed` bytes) stays
// within the memory a query result may take: half the budget, since the result comes on top of
// the tables the state already holds.
bool result_fits(std::size_t buckets, std::size_t aggregates, std::size_t fixed) {
  const std::size_t per_bucket =
      saturating_sum(1, saturating_product(aggregates, kBytesPerAggregate));
  return saturating_sum(saturating_product(buckets, per_bucket), fixed) <= memory_budget() / 2;
}

using Cells = std::vector<CellValue>;
using BucketSpan = std::span<const std::uint32_t>;

// Calls add(bucket, number) for every row in a bucket whose cell has a number, in row order.
template <typename Add>
void for_each_number(const Column& column, BucketSpan bucket_of_row, Add add) {
  for (std::size_t row_idx = 0; row_idx < bucket_of_row.size(); ++row_idx) {
    const std::uint32_t bucket = bucket_of_row[row_idx];
    if (bucket == kNoBucket) continue;
    const CellValue& cell = column.cells[row_idx];
    // Loaded numeric columns hold floats: read those without going through an optional.
    if (cell.kind() == CellKind::kFloat) {
      add(bucket, cell.as_float());
    } else if (const std::optional<double> number = cell_number(cell)) {
      add(bucket, *number);
    }
  }
}

struct SumAndCount {
  std::vector<double> sums;
  std::vector<std::size_t> counts;
};

// The number of a cell, if it has one.
inline std::optional<double> number_of(const CellValue& cell) {
  if (cell.kind() == CellKind::kFloat) return cell.as_float();
  return cell_number(cell);
}

// Runs work(slice) on a copy of piece `piece`'s slice of `all` (`width` items per piece), then
// stores the copy back: neighbouring pieces' slices may share a cache line, which threads writing
// side by side would pass back and forth at every write. A single piece works in place.
template <typename T, typename Work>
void in_own_copy(std::vector<T>& all, std::size_t piece, std::size_t width, Work work) {
  if (width == all.size()) {
    work(all.data());
    return;
  }
  const auto first = all.begin() + static_cast<std::ptrdiff_t>(piece * width);
  std::vector<T> own(first, first + static_cast<std::ptrdiff_t>(width));
  work(own.data());
  std::copy(own.begin(), own.end(), first);
}

// Where each piece's items of each bucket go when the items are laid out bucket by bucket, each
// bucket's in row order: `next[piece * buckets + bucket]` (advanced as the piece places them) and
// the bucket's first place (`bucket_starts`, one more at the end: the item count). keep(row):
// does the row bring an item?
struct BucketLayout {
  std::vector<std::size_t> next;
  std::vector<std::size_t> bucket_starts;
};
template <typename Keep>
BucketLayout lay_out_buckets(BucketSpan bucket_of_row, std::size_t buckets, std::size_t pieces,
                             Keep keep) {
  const std::size_t rows = bucket_of_row.size();
  BucketLayout layout{std::vector<std::size_t>(pieces * buckets, 0),
                      std::vector<std::size_t>(buckets + 1, 0)};
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(layout.next, piece, buckets, [&](std::size_t* counts) {
      for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
        const std::uint32_t bucket = bucket_of_row[row_idx];
        if (bucket != kNoBucket && keep(row_idx)) ++counts[bucket];
      }
    });
  });
  std::size_t next = 0;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    layout.bucket_starts[bucket] = next;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const std::size_t count = layout.next[piece * buckets + bucket];
      layout.next[piece * buckets + bucket] = next;
      next += count;
    }
  }
  layout.bucket_starts[buckets] = next;
  return layout;
}

// Calls visit(bucket) for every bucket, side by side in runs of buckets holding about as many
// items each.
template <typename Visit>
void for_each_bucket_run(std::span<const std::size_t> bucket_starts, std::size_t runs,
                         Visit visit) {
  const std::size_t buckets = bucket_starts.size() - 1;
  const std::size_t items = bucket_starts[buckets];
  runs = std::max<std::size_t>(1, std::min(runs, buckets));
  std::vector<std::size_t> run_starts = {0};
  for (std::size_t bucket = 0; bucket + 1 < buckets && run_starts.size() < runs; ++bucket) {
    if (bucket_starts[bucket + 1] * runs >= items * run_starts.size()) {
      run_starts.push_back(bucket + 1);
    }
  }
  run_starts.push_back(buckets);
  run_query_pieces(run_starts.size() - 1, [&](std::size_t run) {
    for (std::size_t bucket = run_starts[run]; bucket < run_starts[run + 1]; ++bucket) {
      visit(bucket);
    }
  });
}

// Floating-point addition is not associative, so a sum is only ever formed in row order. In
// pieces: the buckets are dealt out to owners (bucket b to owner b mod owners); each piece of rows
// hands its numbers, in row order, to their buckets' owners, and the owners then add up their
// buckets side by side, piece after piece: the very additions of one pass.
SumAndCount sum_numbers(const Column& column, BucketSpan bucket_of_row, std::size_t buckets) {
  SumAndCount totals{std::vector<double>(buckets, 0.0), std::vector<std::size_t>(buckets, 0)};
  const std::size_t rows = bucket_of_row.size();
  const std::size_t pieces = query_piece_count(rows);
  if (pieces == 1 || buckets == 0) {
    for_each_number(column, bucket_of_row, [&](std::uint32_t bucket, double number) {
      totals.sums[bucket] += number;
      ++totals.counts[bucket];
    });
    return totals;
  }
  // A power of two, so that a bucket's owner and its place among the owner's buckets are a mask
  // and a shift.
  const std::size_t owners = std::bit_floor(std::min(pieces, buckets));
  const int shift = std::countr_zero(owners);
  const std::uint32_t mask = static_cast<std::uint32_t>(owners - 1);
  // Each (piece, owner) pair gets room for the piece's rows of the owner's buckets, the pairs of
  // one owner next to each other in piece order.
  std::vector<std::size_t> next(pieces * owners, 0);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(next, piece, owners, [&](std::size_t* counts) {
      for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
        const std::uint32_t bucket = bucket_of_row[row_idx];
        if (bucket != kNoBucket) ++counts[bucket & mask];
      }
    });
  });
  std::vector<std::size_t> starts(pieces * owners + 1, 0);
  std::size_t items = 0;
  for (std::size_t owner = 0; owner < owners; ++owner) {
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const std::size_t count = next[piece * owners + owner];
      starts[owner * pieces + piece] = items;
      next[piece * owners + owner] = items;
      items += count;
    }
  }
  starts[owners * pieces] = items;
  RowVector<double> numbers(items);
  RowIds places(items);  // bucket >> shift: the bucket among its owner's
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(next, piece, owners, [&](std::size_t* at) {
      for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
        const std::uint32_t bucket = bucket_of_row[row_idx];
        if (bucket == kNoBucket) continue;
        if (const std::optional<double> number = number_of(column.cells[row_idx])) {
          std::size_t& item = at[bucket & mask];
          numbers[item] = *number;
          places[item] = bucket >> shift;
          ++item;
        }
      }
    });
  });
  run_query_pieces(owners, [&](std::size_t owner) {
    const std::size_t owned = (buckets - owner + owners - 1) / owners;
    std::vector<double> sums(owned, 0.0);
    std::vector<std::size_t> counts(owned, 0);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      // `next` now marks where the piece's numbers for the owner end.
      for (std::size_t item = starts[owner * pieces + piece], end = next[piece * owners + owner];
           item < end; ++item) {
        sums[places[item]] += numbers[item];
        ++counts[places[item]];
      }
    }
    for (std::size_t place = 0; place < owned; ++place) {
      totals.sums[(place << shift) + owner] = sums[place];
      totals.counts[(place << shift) + owner] = counts[place];
    }
  });
  return totals;
}

// What several aggregations of one request share: the sums and counts of a column, which both
// "Sum" and "Average" need.
struct AggregateMemo {
  std::vector<std::pair<const Column*, SumAndCount>> sums;
  const SumAndCount& sums_of(const Column& column, BucketSpan bucket_of_row, std::size_t buckets) {
    for (const auto& [summed, totals] : sums) {
      if (summed == &column) return totals;
    }
    sums.emplace_back(&column, sum_numbers(column, bucket_of_row, buckets));
    return sums.back().second;
  }
};

Cells aggregate_sum(const Column& column, BucketSpan bucket_of_row, std::size_t buckets,
                    AggregateMemo& memo) {
  const SumAndCount& totals = memo.sums_of(column, bucket_of_row, buckets);
  Cells cells;
  cells.reserve(buckets);
  for (double sum : totals.sums) cells.push_back(round4(sum));
  return cells;
}

Cells aggregate_average(const Column& column, BucketSpan bucket_of_row, std::size_t buckets,
                        AggregateMemo& memo) {
  const SumAndCount& totals = memo.sums_of(column, bucket_of_row, buckets);
  Cells cells;
  cells.reserve(buckets);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    const std::size_t count = totals.counts[bucket];
    cells.push_back(count == 0 ? CellValue::null()
                               : round4(totals.sums[bucket] / static_cast<double>(count)));
  }
  return cells;
}

Cells aggregate_count(const Column&, BucketSpan bucket_of_row, std::size_t buckets,
                      AggregateMemo&) {
  const std::size_t rows = bucket_of_row.size();
  std::size_t pieces = query_piece_count(rows);
  if (buckets * pieces > rows) pieces = 1;
  // Counts add up the same in any order: each piece counts its own rows.
  std::vector<std::uint64_t> piece_counts(pieces * buckets, 0);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(piece_counts, piece, buckets, [&](std::uint64_t* counts) {
      for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
        const std::uint32_t bucket = bucket_of_row[row_idx];
        if (bucket != kNoBucket) ++counts[bucket];
      }
    });
  });
  Cells cells;
  cells.reserve(buckets);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    std::uint64_t count = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece)
      count += piece_counts[piece * buckets + bucket];
    cells.push_back(CellValue::uint(count));
  }
  return cells;
}

// The first value, then every later one that beats it; a NaN so far is replaced by anything, so
// the result is NaN only when every value is.
template <bool kMaximum>
Cells aggregate_extreme(const Column& column, BucketSpan bucket_of_row, std::size_t buckets,
                        AggregateMemo&) {
  // The rule gives the same value whether it runs over all the numbers in order or over each
  // piece's best in piece order, so the pieces find their own first.
  const auto better = [](double number, double current) {
    return std::isnan(current) || (kMaximum ? number > current : number < current);
  };
  const std::size_t rows = bucket_of_row.size();
  std::size_t pieces = query_piece_count(rows);
  if (buckets * pieces > rows) pieces = 1;
  std::vector<double> piece_best(pieces * buckets, 0.0);
  std::vector<std::uint8_t> piece_seen(pieces * buckets, 0);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(piece_best, piece, buckets, [&](double* best) {
      in_own_copy(piece_seen, piece, buckets, [&](std::uint8_t* seen) {
        for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
          const std::uint32_t bucket = bucket_of_row[row_idx];
          if (bucket == kNoBucket) continue;
          const std::optional<double> number = number_of(column.cells[row_idx]);
          if (!number) continue;
          if (!seen[bucket] || better(*number, best[bucket])) best[bucket] = *number;
          seen[bucket] = 1;
        }
      });
    });
  });
  Cells cells;
  cells.reserve(buckets);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    bool seen = false;
    double best = 0.0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const std::size_t at = piece * buckets + bucket;
      if (!piece_seen[at]) continue;
      if (!seen || better(piece_best[at], best)) best = piece_best[at];
      seen = true;
    }
    cells.push_back(seen ? round4(best) : CellValue::null());
  }
  return cells;
}

// The number of distinct texts among the rows of one run of equal (bucket, hash) keys: almost
// always one, but hashes may collide.
std::uint64_t distinct_in_run(const Column& column, std::span<const RadixItem> run) {
  std::string first_buffer;
  std::string buffer;
  const std::string_view first = cell_text(column.cells[run[0].row], first_buffer);
  bool all_equal = true;
  for (std::size_t at = 1; at < run.size() && all_equal; ++at) {
    all_equal = cell_text(column.cells[run[at].row], buffer) == first;
  }
  if (all_equal) return 1;
  std::vector<std::string> texts;
  for (const RadixItem& item : run) texts.emplace_back(cell_text(column.cells[item.row], buffer));
  std::sort(texts.begin(), texts.end());
  return static_cast<std::uint64_t>(std::unique(texts.begin(), texts.end()) - texts.begin());
}

// Distinct texts of every cell of the bucket (null counting as the empty text). The rows are laid
// out bucket by bucket (a counting sort) with their texts' hashes, each bucket's part sorted by
// hash, so that equal texts sit side by side and one pass counts them (checking the texts where
// the hashes are equal). No second buffer: memory is what costs most here.
Cells aggregate_distinct(const Column& column, BucketSpan bucket_of_row, std::size_t buckets,
                         AggregateMemo&) {
  const std::size_t rows = bucket_of_row.size();
  std::size_t pieces = query_piece_count(rows);
  if (buckets * pieces > rows) pieces = 1;
  BucketLayout layout =
      lay_out_buckets(bucket_of_row, buckets, pieces, [](std::size_t) { return true; });
  const std::vector<std::size_t>& starts = layout.bucket_starts;
  std::vector<RadixItem> items(starts[buckets]);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    in_own_copy(layout.next, piece, buckets, [&](std::size_t* next) {
      std::string buffer;
      for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
        prefetch_text_ahead(column.cells, row_idx);
        const std::uint32_t bucket = bucket_of_row[row_idx];
        if (bucket == kNoBucket) continue;
        const std::uint64_t hash = hash_text(cell_text(column.cells[row_idx], buffer));
        items[next[bucket]++] = {hash, static_cast<std::uint32_t>(row_idx)};
      }
    });
  });
  std::vector<std::uint64_t> counts(buckets, 0);
  for_each_bucket_run(starts, pieces, [&](std::size_t bucket) {
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(starts[bucket]);
    const auto last = items.begin() + static_cast<std::ptrdiff_t>(starts[bucket + 1]);
    std::sort(first, last, [](const RadixItem& a, const RadixItem& b) { return a.key < b.key; });
    std::uint64_t count = 0;
    for (auto run = first; run != last;) {
      auto run_end = run + 1;
      while (run_end != last && run_end->key == run->key) ++run_end;
      count += run_end - run == 1 ? 1 : distinct_in_run(column, std::span(run, run_end));
      run = run_end;
    }
    counts[bucket] = count;
  });
  Cells cells;
  cells.reserve(buckets);
  for (const std::uint64_t count : counts) cells.push_back(CellValue::uint(count));
  return cells;
}

using Aggregate = Cells (*)(const Column& column, BucketSpan bucket_of_row, std::size_t buckets,
                            AggregateMemo& memo);

struct Aggregation {
  std::string_view name;
  Aggregate run;
};

constexpr Aggregation kAggregations[] = {
    {"Sum", aggregate_sum},
    {"Count", aggregate_count},
    {"Average", aggregate_average},
    {"Minimum", aggregate_extreme<false>},
    {"Maximum", aggregate_extreme<true>},
    {"Distinct Count", aggregate_distinct},
};

// The output table's leading group columns: the group cells of each group's first row.
Table group_columns(const Table& table, std::span<const std::string> group_by,
                    std::span<const std::size_t> group_indexes, const RowGroups& groups) {
  Table result;
  result.row_count = groups.first_rows.size();
  for (std::size_t item = 0; item < group_by.size(); ++item) {
    result.add_column(group_by[item],
                      gather_column(table.column(group_indexes[item]), groups.first_rows));
  }
  return result;
}

ColumnPtr column_of(const Cells& cells) {
  ColumnBuilder builder(cells.size());
  for (const CellValue& cell : cells) builder.push(cell);
  return builder.finish();
}

// Pivot keys: one id per row, texts of several pivot columns joined with " | " (so that "a | b",
// "c" and "a", "b | c" share a key).
struct PivotKeys {
  RowIds ids;
  std::vector<std::string> names;  // per key, in first-seen order
};
PivotKeys pivot_keys(const Table& table, std::span<const std::size_t> pivot_indexes) {
  PivotKeys pivots;
  std::vector<CellKeys> keys;
  for (std::size_t col_idx : pivot_indexes) keys.push_back(cell_keys(table.column(col_idx)));
  if (keys.size() == 1) {
    pivots.ids = std::move(keys[0].ids);
    for (std::uint32_t id = 0; id < keys[0].texts.size(); ++id) {
      pivots.names.emplace_back(keys[0].texts.key(id));
    }
    return pivots;
  }
  // Tuples of texts first, then each tuple's joined text, so a row costs a tuple lookup.
  const RowGroups tuples = intern_row_tuples(keys, table.row_count);
  TextIdSet joined;
  std::vector<std::uint32_t> pivot_of_tuple;
  pivot_of_tuple.reserve(tuples.first_rows.size());
  std::string text;
  for (const std::size_t row_idx : tuples.first_rows) {
    text.clear();
    for (std::size_t item = 0; item < keys.size(); ++item) {
      if (item > 0) text += kPivotKeySeparator;
      text += keys[item].texts.key(keys[item].ids[row_idx]);
    }
    const std::uint32_t pivot = joined.insert(text, false).id;
    if (pivot == pivots.names.size()) pivots.names.push_back(text);
    pivot_of_tuple.push_back(pivot);
  }
  pivots.ids.resize(table.row_count);
  const std::size_t rows = table.row_count;
  const std::size_t pieces = query_piece_count(rows);
  for_each_piece(rows, pieces, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      pivots.ids[row_idx] = pivot_of_tuple[tuples.group_of_row[row_idx]];
    }
  });
  return pivots;
}

}  // namespace

std::string result_col_name(const ResultCol& result_col) {
  if (!is_blank(result_col.name)) return result_col.name;
  return result_col.column + " " + result_col.agg;
}

CellValue round4(double value) {
  const double rounded = std::round(value * 10000.0) / 10000.0;
  return std::isfinite(rounded) ? CellValue::real(rounded) : CellValue::null();
}

std::vector<double> row_sums(const Table& table, std::span<const std::size_t> col_indexes) {
  std::vector<double> sums(table.row_count, 0.0);
  for (std::size_t col_idx : col_indexes) {
    const std::vector<CellValue>& cells = table.column(col_idx).cells;
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      if (const std::optional<double> number = cell_number(cells[row_idx])) {
        sums[row_idx] += *number;
      }
    }
  }
  return sums;
}

namespace {

Result<Cells> aggregate_with(const Table& table, BucketSpan bucket_of_row, std::size_t bucket_count,
                             const ResultCol& result_col, AggregateMemo& memo) {
  const std::optional<std::size_t> col_idx = table.find(result_col.column);
  if (!col_idx) return fail(std::string(kResultColumnNotFound) + result_col.column);
  for (const Aggregation& aggregation : kAggregations) {
    if (aggregation.name == result_col.agg) {
      return aggregation.run(table.column(*col_idx), bucket_of_row, bucket_count, memo);
    }
  }
  return fail(std::string(kUnsupportedAggregation) + result_col.agg);
}

}  // namespace

Result<std::vector<CellValue>> aggregate_values(const Table& table, BucketSpan bucket_of_row,
                                                std::size_t bucket_count,
                                                const ResultCol& result_col) {
  AggregateMemo memo;
  return aggregate_with(table, bucket_of_row, bucket_count, result_col, memo);
}

Result<Table> group_aggregate(const Table& table, std::span<const std::string> group_by,
                              std::span<const ResultCol> result_cols) {
  Result<std::vector<std::size_t>> group_indexes = column_indexes(table, group_by, kGroupRole);
  if (!group_indexes) return std::unexpected(std::move(group_indexes.error()));
  const RowGroups groups = group_rows(table, *group_indexes);
  // One group cell per group column, one aggregation per result column.
  if (!result_fits(
          groups.first_rows.size(), result_cols.size(),
          saturating_product(groups.first_rows.size(), group_by.size() * sizeof(CellValue)))) {
    return fail(std::string(kGroupTooLarge));
  }
  Table result = group_columns(table, group_by, *group_indexes, groups);
  AggregateMemo memo;
  for (const ResultCol& result_col : result_cols) {
    ColumnPtr column = std::make_shared<const Column>();
    // Without rows nothing is aggregated, so nothing can fail.
    if (table.row_count > 0) {
      Result<Cells> cells =
          aggregate_with(table, groups.group_of_row, groups.first_rows.size(), result_col, memo);
      if (!cells) return std::unexpected(std::move(cells.error()));
      column = column_of(*cells);
    }
    result.add_column(result_col_name(result_col), std::move(column));
  }
  return result;
}

Result<Table> pivot_aggregate(const Table& table, std::span<const std::string> group_by,
                              std::span<const std::string> pivot_columns,
                              std::span<const ResultCol> result_cols) {
  Result<std::vector<std::size_t>> group_indexes = column_indexes(table, group_by, kGroupRole);
  if (!group_indexes) return std::unexpected(std::move(group_indexes.error()));
  Result<std::vector<std::size_t>> pivot_indexes = column_indexes(table, pivot_columns, kPivotRole);
  if (!pivot_indexes) return std::unexpected(std::move(pivot_indexes.error()));

  const RowGroups groups = group_rows(table, *group_indexes);
  const PivotKeys pivots = pivot_keys(table, *pivot_indexes);
  Table result = group_columns(table, group_by, *group_indexes, groups);
  // Without rows there are no pivot keys and nothing is aggregated (so nothing can fail).
  if (result_cols.empty() || table.row_count == 0) return result;

  // Bucket = group × pivot keys + pivot key: every combination is an output cell anyway.
  const std::size_t group_count = groups.first_rows.size();
  const std::size_t pivot_count = pivots.names.size();
  const std::size_t bucket_count = group_count * pivot_count;
  // A pivot on a column of unique values would make one column per row.
  if (group_by.size() + pivot_count * result_cols.size() > kMaxPivotColumns) {
    return fail(std::string(kPivotTooWide));
  }
  // Every combination is a cell of the result (per result column): grouping by an id and
  // pivoting on a column of a thousand values would exhaust memory, so it is refused instead.
  // Buckets are numbered in 32 bits (one number marks no bucket).
  if (saturating_product(group_count, pivot_count) >= kNoBucket ||
      !result_fits(bucket_count, result_cols.size(), table.row_count * sizeof(std::uint32_t))) {
    return fail(std::string(kPivotTooLarge));
  }
  RowIds bucket_of_row(table.row_count);
  std::vector<std::uint8_t> bucket_used(bucket_count, 0);
  const std::size_t rows = table.row_count;
  for_each_piece(
      rows, query_piece_count(rows), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
          const std::uint32_t bucket = static_cast<std::uint32_t>(
              groups.group_of_row[row_idx] * pivot_count + pivots.ids[row_idx]);
          bucket_of_row[row_idx] = bucket;
          std::atomic_ref<std::uint8_t>(bucket_used[bucket]).store(1, std::memory_order_relaxed);
        }
      });
  std::vector<Cells> values;
  AggregateMemo memo;
  for (const ResultCol& result_col : result_cols) {
    Result<Cells> cells = aggregate_with(table, bucket_of_row, bucket_count, result_col, memo);
    if (!cells) return std::unexpected(std::move(cells.error()));
    values.push_back(std::move(*cells));
  }
  for (std::size_t pivot = 0; pivot < pivot_count; ++pivot) {
    for (std::size_t rc_idx = 0; rc_idx < result_cols.size(); ++rc_idx) {
      std::string name = pivots.names[pivot];
      if (result_cols.size() > 1) name += " " + result_col_name(result_cols[rc_idx]);
      ColumnBuilder builder(group_count);
      for (std::size_t group = 0; group < group_count; ++group) {
        const std::size_t bucket = group * pivot_count + pivot;
        // A combination without rows is 0 for every aggregation, never null.
        builder.push(bucket_used[bucket] ? values[rc_idx][bucket] : CellValue::uint(0));
      }
      result.add_column(std::move(name), builder.finish());
    }
  }
  return result;
}

void add_totals(Table& table, std::size_t group_count) {
  if (table.column_count() == 0 || table.row_count == 0) return;
  // The totals row starts with "Total" in the first group column, so there is at least one.
  const std::size_t first_value = std::clamp<std::size_t>(group_count, 1, table.column_count());
  std::vector<std::size_t> value_indexes;
  for (std::size_t col_idx = first_value; col_idx < table.column_count(); ++col_idx) {
    value_indexes.push_back(col_idx);
  }
  ColumnBuilder totals(table.row_count);
  for (double sum : row_sums(table, value_indexes)) totals.push(round4(sum));
  table.add_column(std::string(kTotalName), totals.finish());

  // Every column gets one more cell: the totals row.
  const std::size_t rows = table.row_count;
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    const Column& old = table.column(col_idx);
    ColumnBuilder builder(rows + 1);
    builder.keep(old);
    for (const CellValue& cell : old.cells) builder.push(cell);
    if (col_idx == 0) {
      builder.push_text(kTotalName);
    } else if (col_idx < first_value) {
      builder.push_text("");
    } else {
      double sum = 0.0;
      for (const CellValue& cell : old.cells) {
        if (const std::optional<double> number = cell_number(cell)) sum += *number;
      }
      builder.push(round4(sum));
    }
    table.data[col_idx] = builder.finish();
  }
  table.row_count = rows + 1;
}

}  // namespace rend
