// Number and date comparison operators ("= equals" and the five others) and the date key of a
// cell that they share with the column sort.
#include "core/cell_text.h"
#include "core/dates.h"
#include "filters/operators.h"

namespace rend {
namespace {

// Days from 1 January of year 1 to 1 January 1970, plus one (1 January of year 1 is day 1).
constexpr std::int64_t kDayOneToEpoch = 719163;

enum class CompareOp { kEqual, kGreater, kLess, kGreaterEqual, kLessEqual, kNotEqual };

// One flag per row: `key` reads a cell's key (absent for cells without one); `holds` compares a
// present key with the operand. Cells without a key are kept only by "!= not equals".
template <typename Read, typename Holds>
RowMask fill_mask(const Column& column, Read key, Holds holds, bool keyless) {
  RowMask mask(column.cells.size());
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const auto value = key(column.cells[row_idx]);
    mask[row_idx] = value ? holds(*value) : keyless;
  }
  return mask;
}

template <typename Key, typename Read>
RowMask compare_cells(const Column& column, Read key, Key operand, CompareOp op) {
  const bool keyless = op == CompareOp::kNotEqual;
  switch (op) {
    case CompareOp::kEqual:
      return fill_mask(
          column, key, [operand](Key k) { return k == operand; }, keyless);
    case CompareOp::kGreater:
      return fill_mask(
          column, key, [operand](Key k) { return k > operand; }, keyless);
    case CompareOp::kLess:
      return fill_mask(
          column, key, [operand](Key k) { return k < operand; }, keyless);
    case CompareOp::kGreaterEqual:
      return fill_mask(
          column, key, [operand](Key k) { return k >= operand; }, keyless);
    case CompareOp::kLessEqual:
      return fill_mask(
          column, key, [operand](Key k) { return k <= operand; }, keyless);
    case CompareOp::kNotEqual:
      break;
  }
  return fill_mask(
      column, key, [operand](Key k) { return !(k == operand); }, keyless);
}

// Number mode when the trimmed operand is numeric, else date mode when it is a date, else
// nothing to compare with.
std::optional<RowMask> compare_mask(const Column& column, std::span<const std::string> values,
                                    CompareOp op) {
  if (values.empty()) return std::nullopt;
  const std::string_view operand = trim_unicode(values.front());
  if (auto number = parse_number(operand)) {
    return compare_cells(column, cell_number, *number, op);
  }
  if (auto date = parse_date(operand)) {
    return compare_cells(column, parse_cell_date, date_day_key(*date), op);
  }
  return std::nullopt;
}

// The written date form "YYYY-MM-DD" read directly, as the first date format reads it: true when
// the text has that shape, `key` then holding the day number or nothing for an impossible date.
bool read_written_date(std::string_view text, std::optional<std::int64_t>& key) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t idx : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_ascii_digit(text[idx])) return false;
  }
  const auto number = [&](std::size_t first, std::size_t count) {
    unsigned value = 0;
    for (std::size_t idx = first; idx < first + count; ++idx)
      value = value * 10 + (text[idx] - '0');
    return value;
  };
  const CivilDate date{number(0, 4), number(5, 2), number(8, 2)};
  key = is_calendar_date(date.year, date.month, date.day)
            ? std::optional<std::int64_t>(date_day_key(date))
            : std::nullopt;
  return true;
}

}  // namespace

std::int64_t date_day_key(const CivilDate& date) { return day_number(date) + kDayOneToEpoch; }

std::optional<std::int64_t> parse_cell_date(const CellValue& cell) {
  if (cell.is_number()) return truncate_to_int64(cell.number());
  if (cell.is_null() || cell.is_bool()) return std::nullopt;  // their texts are never dates
  if (cell.is_text()) {
    std::optional<std::int64_t> key;
    if (read_written_date(cell.as_text(), key)) return key;
    if (auto number = parse_number(cell.as_text())) return truncate_to_int64(*number);
  }
  std::string scratch;
  if (auto date = parse_date(trim_unicode(cell_text(cell, scratch)))) return date_day_key(*date);
  return std::nullopt;
}

std::optional<RowMask> equals_mask(const Column& column, std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kEqual);
}
std::optional<RowMask> greater_mask(const Column& column, std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kGreater);
}
std::optional<RowMask> less_mask(const Column& column, std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kLess);
}
std::optional<RowMask> greater_equal_mask(const Column& column,
                                          std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kGreaterEqual);
}
std::optional<RowMask> less_equal_mask(const Column& column, std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kLessEqual);
}
std::optional<RowMask> not_equal_mask(const Column& column, std::span<const std::string> values) {
  return compare_mask(column, values, CompareOp::kNotEqual);
}

}  // namespace rend
