// WHERE and HAVING: conditions over one cell each, folded left to right by their joins.
#include "query/where.h"

#include <algorithm>
#include <cmath>

#include "core/cell_text.h"
#include "core/parallel.h"
#include "core/text_set.h"
#include "query/group.h"
#include "query/keys.h"

namespace rend {

namespace {

// The operand of a comparison: its text and, when the text as it stands is numeric, its number.
struct Operand {
  std::string_view text;
  std::optional<double> number;
};

Comparison compare_numbers(double cell, double operand) {
  if (std::isnan(cell) || std::isnan(operand)) return Comparison::kUndefined;
  if (cell < operand) return Comparison::kLess;
  return cell > operand ? Comparison::kGreater : Comparison::kEqual;
}

Comparison compare_texts(std::string_view cell, std::string_view operand) {
  const int order = cell.compare(operand);  // memcmp: bytes unsigned
  if (order < 0) return Comparison::kLess;
  return order > 0 ? Comparison::kGreater : Comparison::kEqual;
}

Comparison compare_operand(const CellValue& cell, const Operand& operand, std::string& buffer) {
  if (operand.number && cell.kind() == CellKind::kFloat) {
    return compare_numbers(cell.as_float(), *operand.number);
  }
  if (operand.number) {
    if (const std::optional<double> number = cell_number(cell)) {
      return compare_numbers(*number, *operand.number);
    }
  }
  return compare_texts(cell_text(cell, buffer), operand.text);
}

// Unicode full lower-casing (root locale) into `out`.
std::string_view lower_text(std::string_view text, std::string& out) {
  out.clear();
  append_lower(out, text);
  return out;
}

struct Scratch {
  std::string text;
  std::string lowered;
};

// A condition ready to test cells: the operand parsed once, not per row.
struct Prepared {
  std::string value;  // trimmed
  Operand operand;
  // "IN" / "NOT IN": the items, looked up by hash (views into `items`). A cell is in the list when
  // its number is one of the numeric items' numbers, or when its text is one of the items' texts
  // (a number cell's text only among the items that are not numeric): `matches` for each item.
  std::vector<std::string> items;
  TextIdSet item_texts;
  TextIdSet text_item_texts;
  std::vector<double> item_numbers;  // sorted; never NaN; -0 stored as 0
  std::string lowered_value;         // "LIKE" / "NOT LIKE"
};

// "=": equal by compare_value_text, or the same text. Without two numbers compare_value_text is
// the text comparison, so the text decides; a number cell whose number differs never has the
// operand's text (numbers are written in their one shortest form, and are never NaN).
bool matches(const CellValue& cell, const Operand& operand, std::string& buffer) {
  if (operand.number) {
    if (const std::optional<double> number = cell_number(cell)) {
      if (compare_numbers(*number, *operand.number) == Comparison::kEqual) return true;
      if (cell.is_number()) return false;
    }
  }
  return cell_text(cell, buffer) == operand.text;
}

bool test_equal(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  return matches(cell, prepared.operand, scratch.text);
}
bool test_greater(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  return compare_operand(cell, prepared.operand, scratch.text) == Comparison::kGreater;
}
bool test_less(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  return compare_operand(cell, prepared.operand, scratch.text) == Comparison::kLess;
}
bool test_greater_equal(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  const Comparison order = compare_operand(cell, prepared.operand, scratch.text);
  return order == Comparison::kGreater || order == Comparison::kEqual;
}
bool test_less_equal(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  const Comparison order = compare_operand(cell, prepared.operand, scratch.text);
  return order == Comparison::kLess || order == Comparison::kEqual;
}
bool test_in(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  if (const std::optional<double> number = cell_number(cell)) {
    if (!std::isnan(*number) && std::binary_search(prepared.item_numbers.begin(),
                                                   prepared.item_numbers.end(), *number + 0.0)) {
      return true;
    }
    if (cell.is_number()) return prepared.text_item_texts.contains(cell_text(cell, scratch.text));
  }
  return prepared.item_texts.contains(cell_text(cell, scratch.text));
}
bool test_like(const CellValue& cell, const Prepared& prepared, Scratch& scratch) {
  if (prepared.lowered_value.empty()) return true;
  const std::string_view lowered = lower_text(cell_text(cell, scratch.text), scratch.lowered);
  return lowered.find(prepared.lowered_value) != std::string_view::npos;
}
bool test_empty(const CellValue& cell, const Prepared&, Scratch& scratch) {
  return cell.is_null() || is_blank(cell_text(cell, scratch.text));
}

using CellTest = bool (*)(const CellValue&, const Prepared&, Scratch&);
using ColumnTest = void (*)(std::span<const CellValue> cells, const Prepared& prepared, bool negate,
                            std::vector<std::uint8_t>& out);

template <CellTest test>
void test_cells(std::span<const CellValue> cells, const Prepared& prepared, bool negate,
                std::vector<std::uint8_t>& out) {
  out.resize(cells.size());
  const std::size_t rows = cells.size();
  const std::size_t pieces = query_piece_count(rows);
  for_each_piece(rows, pieces, [&](std::size_t, std::size_t begin, std::size_t end) {
    Scratch scratch;
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      prefetch_text_ahead(cells, row_idx);
      out[row_idx] = test(cells[row_idx], prepared, scratch) != negate;
    }
  });
}

struct Operator {
  std::string_view name;
  ColumnTest test;
  bool negate;
};

// The twelve operators, matched exactly; any other text is false for every cell.
constexpr Operator kOperators[] = {
    {"=", test_cells<test_equal>, false},
    {"!=", test_cells<test_equal>, true},
    {">", test_cells<test_greater>, false},
    {"<", test_cells<test_less>, false},
    {">=", test_cells<test_greater_equal>, false},
    {"<=", test_cells<test_less_equal>, false},
    {"IN", test_cells<test_in>, false},
    {"NOT IN", test_cells<test_in>, true},
    {"LIKE", test_cells<test_like>, false},
    {"NOT LIKE", test_cells<test_like>, true},
    {"IS EMPTY", test_cells<test_empty>, false},
    {"IS NOT EMPTY", test_cells<test_empty>, true},
};

const Operator* find_operator(std::string_view name) {
  for (const Operator& entry : kOperators) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// `prepared` must stay where it is: the operands view its strings.
void prepare(const Condition& condition, Prepared& prepared) {
  prepared.value = std::string(trim_unicode(condition.value));
  prepared.operand = Operand{prepared.value, exact_number(prepared.value)};
  if (condition.op == "IN" || condition.op == "NOT IN") {
    prepared.items = condition_values(prepared.value);
    for (const std::string& item : prepared.items) {
      prepared.item_texts.insert(item, true);
      const std::optional<double> number = exact_number(item);
      if (!number) {
        prepared.text_item_texts.insert(item, true);
      } else if (!std::isnan(*number)) {
        prepared.item_numbers.push_back(*number + 0.0);
      }
    }
    std::sort(prepared.item_numbers.begin(), prepared.item_numbers.end());
  }
  if (condition.op == "LIKE" || condition.op == "NOT LIKE") {
    std::string lowered;
    prepared.lowered_value = std::string(lower_text(prepared.value, lowered));
  }
}

// Writes the condition's outcome for every cell into `out`.
void test_condition(const Condition& condition, std::span<const CellValue> cells,
                    std::vector<std::uint8_t>& out) {
  const Operator* op = find_operator(condition.op);
  if (op == nullptr) {
    out.assign(cells.size(), 0);
    return;
  }
  Prepared prepared;
  prepare(condition, prepared);
  op->test(cells, prepared, op->negate, out);
}

// The rows for which the conditions hold, each reading its own column (one cell per row).
Table keep_rows(const Table& table, std::span<const Condition> conditions,
                std::span<const ColumnPtr> columns) {
  std::vector<std::uint8_t> result;
  std::vector<std::uint8_t> next;
  test_condition(conditions[0], columns[0]->cells, result);
  for (std::size_t cond_idx = 1; cond_idx < conditions.size(); ++cond_idx) {
    test_condition(conditions[cond_idx], columns[cond_idx]->cells, next);
    if (conditions[cond_idx].join_or) {
      for (std::size_t row_idx = 0; row_idx < result.size(); ++row_idx)
        result[row_idx] |= next[row_idx];
    } else {
      for (std::size_t row_idx = 0; row_idx < result.size(); ++row_idx)
        result[row_idx] &= next[row_idx];
    }
  }
  std::vector<std::size_t> kept;
  kept.reserve(table.row_count);
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    if (result[row_idx]) kept.push_back(row_idx);
  }
  if (kept.size() == table.row_count) return table;
  return gather_rows(table, kept);
}

std::vector<std::string> condition_columns(std::span<const Condition> conditions) {
  std::vector<std::string> names;
  names.reserve(conditions.size());
  for (const Condition& condition : conditions) names.push_back(condition.column);
  return names;
}

// The row sums over a set of columns as a column of float cells (null where not finite).
ColumnPtr sum_column(const Table& table, std::span<const std::size_t> col_indexes) {
  ColumnBuilder builder(table.row_count);
  for (double sum : row_sums(table, col_indexes)) builder.push(round4(sum));
  return builder.finish();
}

}  // namespace

Comparison compare_value_text(const CellValue& cell, std::string_view text) {
  std::string buffer;
  return compare_operand(cell, Operand{text, exact_number(text)}, buffer);
}

std::vector<std::string> condition_values(std::string_view text) {
  std::vector<std::string> values;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t cut = text.find(',', start);
    if (cut == std::string_view::npos) cut = text.size();
    std::string_view piece = trim_unicode(text.substr(start, cut - start));
    for (char quote : {'\'', '"'}) {
      while (!piece.empty() && piece.front() == quote) piece.remove_prefix(1);
      while (!piece.empty() && piece.back() == quote) piece.remove_suffix(1);
    }
    if (!piece.empty()) values.emplace_back(piece);
    start = cut + 1;
  }
  return values;
}

bool eval_condition(const CellValue& cell, const Condition& condition) {
  std::vector<std::uint8_t> outcome;
  test_condition(condition, std::span<const CellValue>(&cell, 1), outcome);
  return outcome[0] != 0;
}

Result<std::vector<std::size_t>> column_indexes(const Table& table,
                                                std::span<const std::string> names,
                                                std::string_view role) {
  std::vector<std::size_t> indexes;
  indexes.reserve(names.size());
  for (const std::string& name : names) {
    const std::optional<std::size_t> col_idx = table.find(name);
    if (!col_idx) {
      std::string message(role);
      message += kColumnNotFoundSuffix;
      message += name;
      return fail(std::move(message));
    }
    indexes.push_back(*col_idx);
  }
  return indexes;
}

Result<Table> apply_where(const Table& table, std::span<const Condition> conditions) {
  if (conditions.empty()) return table;
  const std::vector<std::string> names = condition_columns(conditions);
  Result<std::vector<std::size_t>> indexes = column_indexes(table, names, kConditionRole);
  if (!indexes) return std::unexpected(std::move(indexes.error()));
  std::vector<ColumnPtr> columns;
  for (std::size_t col_idx : *indexes) columns.push_back(table.data[col_idx]);
  return keep_rows(table, conditions, columns);
}

std::optional<HavingColumn> resolve_having_column(const Table& table, std::string_view name,
                                                  std::span<const ResultCol> result_cols,
                                                  std::size_t group_count) {
  if (const std::optional<std::size_t> col_idx = table.find(name)) {
    return HavingColumn{{*col_idx}, false};
  }
  const bool is_result =
      std::any_of(result_cols.begin(), result_cols.end(),
                  [&](const ResultCol& rc) { return result_col_name(rc) == name; });
  if (!is_result) return std::nullopt;
  HavingColumn set{{}, true};
  for (std::size_t col_idx = group_count; col_idx < table.column_count(); ++col_idx) {
    // With one result every value column is its; with several, a pivot names its columns
    // "<pivot key> <result name>".
    if (result_cols.size() == 1 || table.columns[col_idx].ends_with(name)) {
      set.indexes.push_back(col_idx);
    }
  }
  if (set.indexes.empty()) return std::nullopt;
  return set;
}

Result<Table> apply_having(const Table& table, std::span<const Condition> having,
                           std::span<const ResultCol> result_cols, bool pivoted,
                           std::size_t group_count) {
  if (having.empty() || !pivoted) return apply_where(table, having);
  std::vector<ColumnPtr> columns;
  for (const Condition& condition : having) {
    const std::optional<HavingColumn> source =
        resolve_having_column(table, condition.column, result_cols, group_count);
    if (!source) {
      // Appended piece by piece: GCC 12 at -O2 misreads the chained operator+ (array-bounds).
      std::string message(kConditionRole);
      message += kColumnNotFoundSuffix;
      message += condition.column;
      return fail(std::move(message));
    }
    columns.push_back(source->is_set ? sum_column(table, source->indexes)
                                     : table.data[source->indexes[0]]);
  }
  return keep_rows(table, having, columns);
}

}  // namespace rend
