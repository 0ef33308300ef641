// The engine of the filter operators: the operator table, masks, labels and the column-writing
// rule. The operator bodies live in the other files of this folder (see operators.h).
#include "filters/engine.h"

#include <array>
#include <limits>
#include <utility>

#include "filters/operators.h"

namespace rend {
namespace {

// Merges the call operators of several lambdas into one object, so std::visit picks the lambda by
// the family's type. Mask and drop operators hold the same kind of function pointer; only their
// wrapper structs tell them apart here. A family added to the variant without a lambda for it does
// not compile.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// The vocabulary, in the order of the per-type lists.
constexpr FilterOperator kOperators[] = {
    {"is in", MaskOperator{is_in_mask}},
    {"not in", MaskOperator{not_in_mask}},
    {"replace", TableOperator{replace_operator}},
    {"delete duplicates", DropOperator{delete_duplicates_keep}},
    {"delete all if duplicates", DropOperator{delete_all_duplicates_keep}},
    {"delete empty cells", DropOperator{delete_empty_keep}},
    {"delete non-empty cells", DropOperator{delete_non_empty_keep}},
    {"= equals", MaskOperator{equals_mask}},
    {"> greater than", MaskOperator{greater_mask}},
    {"< less than", MaskOperator{less_mask}},
    {">= greater or equals", MaskOperator{greater_equal_mask}},
    {"<= less than or equals", MaskOperator{less_equal_mask}},
    {"!= not equals", MaskOperator{not_equal_mask}},
    {"math", CellsOperator{math_operator_cells}},
    {"is exactly", MaskOperator{is_exactly_mask}},
    {"not exactly", MaskOperator{not_exactly_mask}},
    {"only contains", MaskOperator{only_contains_mask}},
    {"delete contains", DropOperator{delete_contains_keep}},
    {"starts with", MaskOperator{starts_with_mask}},
    {"not starts with", MaskOperator{not_starts_with_mask}},
    {"ends with", MaskOperator{ends_with_mask}},
    {"not ends with", MaskOperator{not_ends_with_mask}},
    {"char extract", CellsOperator{char_extract_cells}},
    {"convert", TableOperator{convert_table}},
    {"concat_columns", TableOperator{concat_columns_operator}},
};

// Offered for every column type, and the whole offer for boolean columns. The lists hold bare
// names, so each must match its entry in kOperators byte for byte, or choosing it would leave the
// table unchanged.
constexpr std::string_view kCommonList[] = {"is in",
                                            "not in",
                                            "replace",
                                            "delete duplicates",
                                            "delete all if duplicates",
                                            "delete empty cells",
                                            "delete non-empty cells"};
constexpr std::string_view kNumberList[] = {"= equals",
                                            "> greater than",
                                            "< less than",
                                            ">= greater or equals",
                                            "<= less than or equals",
                                            "!= not equals",
                                            "math"};
constexpr std::string_view kTextList[] = {"is exactly",      "not exactly",   "only contains",
                                          "delete contains", "starts with",   "not starts with",
                                          "ends with",       "not ends with", "char extract"};

// N has to be the sum of both lengths. A smaller N would write past the array, which is a compile
// error in these constant expressions; a larger one would leave empty names at the end.
template <std::size_t N>
constexpr std::array<std::string_view, N> concat_lists(std::span<const std::string_view> first,
                                                       std::span<const std::string_view> second) {
  std::array<std::string_view, N> out{};
  std::size_t pos = 0;
  for (std::string_view name : first) out[pos++] = name;
  for (std::string_view name : second) out[pos++] = name;
  return out;
}

// 7 common names, then 7 number names: 14 in all.
constexpr auto kNumberColumnOps =
    concat_lists<std::size(kCommonList) + std::size(kNumberList)>(kCommonList, kNumberList);
// Here the 9 text names come before the 7 common ones, the reverse of the number list, and callers
// see that order.
constexpr auto kTextColumnOps =
    concat_lists<std::size(kTextList) + std::size(kCommonList)>(kTextList, kCommonList);

// Returns a pointer into the static table, so it stays valid for the whole run; null stands for an
// unknown name.
const FilterOperator* find_operator(std::string_view name) {
  for (const FilterOperator& op : kOperators) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

// Needs one flag per row of the table. Positions are collected in ascending order, so the kept
// rows stay in order: flags 1, 0, 1 give positions 0 and 2.
Table keep_rows(const Table& table, const RowMask& mask) {
  std::vector<std::size_t> kept;
  kept.reserve(table.row_count);
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    if (mask[row_idx]) kept.push_back(row_idx);
  }
  if (kept.size() == table.row_count) return table;  // every column shared as it is
  return gather_rows(table, kept);
}

ColumnPtr label_column(const RowMask& mask, std::string_view true_label,
                       std::string_view false_label) {
  // Both labels are stored once and every cell points at one of them.
  auto storage =
      std::make_shared<const std::string>(std::string(true_label) + std::string(false_label));
  // The views are cut by the length of the true label: "yes" and "no" are stored as "yesno" and
  // split at 3. An empty label simply becomes an empty view.
  const std::string_view yes = std::string_view(*storage).substr(0, true_label.size());
  const std::string_view no = std::string_view(*storage).substr(true_label.size());
  auto column = std::make_shared<Column>();
  // The cells only refer to the stored text, so the column has to own it; otherwise they would
  // dangle once this function returns.
  column->owners.push_back(storage);
  column->cells.reserve(mask.size());
  for (std::uint8_t flag : mask) column->cells.push_back(CellValue::text_ref(flag ? yes : no));
  return column;
}

}  // namespace

std::span<const FilterOperator> filter_operators() { return kOperators; }

bool makes_no_column(std::string_view name) {
  // Goes by the operator's family, so a new row-dropping entry in kOperators is covered without a
  // change here.
  const FilterOperator* op = find_operator(name);
  if (op == nullptr) return false;
  // "convert" is the one table operator that writes no output column.
  return std::holds_alternative<DropOperator>(op->family) || op->name == "convert";
}

Table write_column(const Table& table, std::string_view target, ColumnPtr cells) {
  // The copy is what gets edited, so the caller's table keeps its own column list and the column
  // it had under this name.
  Table result = table;
  if (auto col_idx = find_column(result, target)) {
    result.data[*col_idx] = std::move(cells);
  } else {
    result.add_column(std::string(target), std::move(cells));
  }
  return result;
}

Table apply_row_mask(const Table& table, const RowMask& mask,
                     std::optional<std::string_view> output_column, std::string_view true_label,
                     std::string_view false_label) {
  // Only the presence of the name counts: an output column given as an empty string still selects
  // label mode.
  if (!output_column) return keep_rows(table, mask);
  return write_column(table, *output_column, label_column(mask, true_label, false_label));
}

// Looks up the operator, locates the filter column and hands both to the branch for the operator's
// family. The mask, drop and cell branches return the table as it is when the column is missing or
// the body returns nothing; a table operator receives the whole input and must deal with a missing
// column itself.
Table apply_filter(const Table& table, std::string_view name, std::string_view column,
                   std::span<const std::string> values, const ReplaceMap* replacements,
                   std::optional<std::string_view> output_column, std::string_view true_label,
                   std::string_view false_label) {
  const FilterOperator* op = find_operator(name);
  if (op == nullptr) return table;
  const FilterInput input{table,      column,       find_column(table, column),
                          values,     replacements, output_column,
                          true_label, false_label};
  const auto filter_column = [&]() -> const Column* {
    return input.col_idx ? &table.column(*input.col_idx) : nullptr;
  };
  return std::visit(
      Overloaded{
          [&](const MaskOperator& mask_op) -> Table {
            const Column* source = filter_column();
            if (source == nullptr) return table;
            auto mask = mask_op.body(*source, values);
            // No mask differs from a mask of zeros: the first leaves the table unchanged, the
            // second drops every row or labels every row false.
            if (!mask) return table;
            return apply_row_mask(table, *mask, output_column, true_label, false_label);
          },
          [&](const DropOperator& drop_op) -> Table {
            const Column* source = filter_column();
            if (source == nullptr) return table;
            auto keep = drop_op.body(*source, values);
            if (!keep) return table;
            return keep_rows(table, *keep);
          },
          [&](const CellsOperator& cells_op) -> Table {
            const Column* source = filter_column();
            if (source == nullptr) return table;
            auto cells = cells_op.body(*source, values);
            if (!cells) return table;
            // Without an output column the target is the filter column, which is known to exist at
            // this point, so it is overwritten and not appended.
            return write_column(table, output_column.value_or(column), std::move(*cells));
          },
          [&](const TableOperator& table_op) -> Table { return table_op.body(input); },
      },
      op->family);
}

std::span<const std::string_view> col_filters_for(Dtype dtype) {
  switch (dtype) {
    case Dtype::kFloat64:
    case Dtype::kDatetime:
      return kNumberColumnOps;
    case Dtype::kBool:
      return kCommonList;
    // Leaves the switch for the text list below, which also serves any value outside the listed
    // types.
    case Dtype::kObject:
      break;
  }
  return kTextColumnOps;
}

std::int64_t truncate_to_int64(double value) {
  // Only NaN differs from itself. It must be caught first, because it would fail both range checks
  // and reach the cast, which is undefined for it.
  if (value != value) return 0;
  // 2^63 is exactly representable; every double below it truncates into range.
  constexpr double kTwo63 = 9223372036854775808.0;
  // The two bounds differ because 2^63 is one above the int64 maximum while -2^63 is exactly the
  // minimum and may go through the cast.
  if (value >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Writes the lowered text to `out`, replacing what it held, and returns true when the input is
// pure ASCII. All bytes are OR-ed together, so a single byte of 0x80 or more sets the top bit of
// `bits`. On false `out` is still filled, but the letters beyond ASCII have not been handled;
// empty text gives true.
bool ascii_lower(std::string_view text, std::string& out) {
  out.resize(text.size());
  unsigned char bits = 0;
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    const auto c = static_cast<unsigned char>(text[idx]);
    bits |= c;
    out[idx] = ascii_lower(static_cast<char>(c));
  }
  return bits < 0x80;
}

}  // namespace rend
