#pragma once
// The table model: cells, columns, tables and the rules every back-end operation applies to them
// (cell text, number syntax, dates, type inference, numeric coercion, previews).
//
// Representation: a Table is a list of column names plus one shared, immutable Column per name.
// Copies of a table share its columns; an operation that changes a column builds a new Column and
// swaps the pointer (copy on write), so the three tables of the master state cost one set of
// cells. Text cells point into string storage owned by the column (`Column::owners`), for a
// loaded csv usually the decoded file text itself.
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/error.h"

namespace rend {

using Json = nlohmann::ordered_json;

enum class CellKind : std::uint8_t { kNull, kBool, kUint, kInt, kFloat, kText, kJson };

// One cell: 16 bytes. Text and Json cells do not own what they point to; the Column that holds
// the cell keeps it alive.
class CellValue {
 public:
  constexpr CellValue() = default;
  static CellValue null() { return {}; }
  static CellValue boolean(bool value) { return from_parts(value ? 1 : 0, 0, CellKind::kBool); }
  static CellValue uint(std::uint64_t value) { return from_parts(value, 0, CellKind::kUint); }
  static CellValue sint(std::int64_t value) {
    return from_parts(static_cast<std::uint64_t>(value), 0, CellKind::kInt);
  }
  // A float cell is always finite: a value that is not becomes null.
  static CellValue real(double value) {
    if (!std::isfinite(value)) return {};
    return from_parts(std::bit_cast<std::uint64_t>(value), 0, CellKind::kFloat);
  }
  // The text must outlive the cell (see Column::owners). Texts longer than 4 GiB are cut.
  static CellValue text_ref(std::string_view text) {
    return from_parts(
        reinterpret_cast<std::uintptr_t>(text.data()),
        static_cast<std::uint32_t>(text.size() > 0xffffffffu ? 0xffffffffu : text.size()),
        CellKind::kText);
  }
  static CellValue json_ref(const Json* value) {
    return from_parts(reinterpret_cast<std::uintptr_t>(value), 0, CellKind::kJson);
  }

  CellKind kind() const { return static_cast<CellKind>(static_cast<std::uint8_t>(meta_ >> 32)); }
  bool is_null() const { return kind() == CellKind::kNull; }
  bool is_bool() const { return kind() == CellKind::kBool; }
  bool is_text() const { return kind() == CellKind::kText; }
  bool is_number() const {
    const CellKind cell_kind = kind();
    return cell_kind == CellKind::kUint || cell_kind == CellKind::kInt ||
           cell_kind == CellKind::kFloat;
  }
  bool as_bool() const { return payload_ != 0; }
  std::uint64_t as_uint() const { return payload_; }
  std::int64_t as_int() const { return static_cast<std::int64_t>(payload_); }
  double as_float() const { return std::bit_cast<double>(payload_); }
  // Any number as a double (integers convert with the usual rounding).
  double number() const;
  std::string_view as_text() const {
    return {reinterpret_cast<const char*>(payload_), static_cast<std::uint32_t>(meta_)};
  }
  const Json& as_json() const { return *reinterpret_cast<const Json*>(payload_); }

 private:
  // Two whole words, so that a cell is made in two registers and copied with two moves. (Made
  // member by member in memory, a cell was then read back as one 16-byte value before the
  // smaller writes had landed, and every such copy stalled.)
  static CellValue from_parts(std::uint64_t payload, std::uint32_t len, CellKind kind) {
    CellValue cell;
    cell.payload_ = payload;
    cell.meta_ = len | std::uint64_t{static_cast<std::uint8_t>(kind)} << 32;
    return cell;
  }
  std::uint64_t payload_ = 0;  // the number's bits, or the text or JSON value's address
  std::uint64_t meta_ = 0;     // the text's length in the low 32 bits, the kind in the next 8
};
static_assert(sizeof(CellValue) == 16);

// Append-only storage for texts and JSON values. What it hands out stays at the same address.
class StringArena {
 public:
  std::string_view add(std::string_view text);
  const Json* add_json(Json value);
  std::size_t bytes() const { return bytes_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<Json>> json_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

// One column's cells, immutable once shared. `owners` keeps alive the storage that its text and
// JSON cells point into.
struct Column {
  std::vector<CellValue> cells;
  std::vector<std::shared_ptr<const void>> owners;
};
using ColumnPtr = std::shared_ptr<const Column>;

// Builds a new column. Texts pushed by value are copied into the builder's own arena; cells taken
// from another column bring that column's owners along.
class ColumnBuilder {
 public:
  explicit ColumnBuilder(std::size_t reserve = 0);
  void push(CellValue cell) { column_->cells.push_back(cell); }
  void push_text(std::string_view text);
  void push_json(Json value);
  // A cell of `source` (any kind); the source's storage is kept alive by the new column.
  void push_from(const Column& source, std::size_t row_idx);
  // Keep the storage of `source` alive (call once per source when pushing its cells directly).
  void keep(const Column& source);
  std::size_t size() const { return column_->cells.size(); }
  ColumnPtr finish();

 private:
  std::shared_ptr<Column> column_;
  std::shared_ptr<StringArena> arena_;
  const Column* last_kept_ = nullptr;
};

struct Table {
  std::vector<std::string> columns;  // names, in order
  std::vector<ColumnPtr> data;       // one per name, each holding row_count cells
  std::size_t row_count = 0;

  std::size_t column_count() const { return columns.size(); }
  // First column with exactly this name.
  std::optional<std::size_t> find(std::string_view name) const;
  const CellValue& cell(std::size_t row_idx, std::size_t col_idx) const {
    return data[col_idx]->cells[row_idx];
  }
  const Column& column(std::size_t col_idx) const { return *data[col_idx]; }
  // Appends a column (name and cells). The column must hold row_count cells.
  void add_column(std::string name, ColumnPtr column);
};

// Column type codes and their names as replies carry them.
enum class Dtype : std::uint8_t { kFloat64 = 0, kDatetime = 1, kBool = 2, kObject = 3 };
std::string_view dtype_name(Dtype dtype);

// A calendar date without time. The year may lie outside 0..9999 (a signed year in the text).
struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// --- cell text and numbers -------------------------------------------------------------------

// The one text form of a cell (used by every comparison, distinct count and text output).
std::string value_to_text(const CellValue& cell);
// Appends the text form to `out` (no allocation for numbers and texts beyond out's growth).
void append_value_text(std::string& out, const CellValue& cell);
// Shortest round-trip digits in positional notation, never an exponent; "-0" for negative zero.
std::string float_text(double value);
void append_float_text(std::string& out, double value);

// Unicode White_Space at both ends removed.
std::string_view trim_unicode(std::string_view text);
bool is_unicode_space(char32_t code_point);
// True when the text, trimmed, is empty.
bool is_blank(std::string_view text);
// Unicode full default lower-casing (root locale), appended to `out`.
void append_lower(std::string& out, std::string_view text);
std::string to_lower(std::string_view text);
// The number syntax: the value of a numeric text (trimmed first), or nothing. Infinite and NaN
// values are returned as such; callers decide what to store.
std::optional<double> parse_number(std::string_view text);
// parse_number for a text without surrounding space, also telling how to write the value back
// as the same text: `fraction_digits` is the number of digits after the point when fixed notation
// with that many digits gives exactly `text` (an optional "-", digits without leading zeros or a
// single 0, then optionally a point and digits; at most 15 significant digits when there is a
// point), and -1 for any other form ("+1", "007", "1e3", ".5", "inf", ...).
struct NumberAndForm {
  double value = 0.0;
  int fraction_digits = -1;
};
std::optional<NumberAndForm> parse_number_and_form(std::string_view text);

// value_to_text without a heap string: a text cell is viewed where it is, any other cell is
// written into `scratch` (the view is valid until scratch changes).
inline std::string_view cell_text(const CellValue& cell, std::string& scratch) {
  if (cell.is_text()) return cell.as_text();
  scratch.clear();
  append_value_text(scratch, cell);
  return scratch;
}
// A number cell's value (integers as their nearest float), or a text cell's value when its
// trimmed text is numeric; otherwise none.
inline std::optional<double> cell_number(const CellValue& cell) {
  if (cell.kind() == CellKind::kFloat) return cell.as_float();
  if (cell.is_number()) return cell.number();
  if (cell.is_text()) return parse_number(cell.as_text());
  return std::nullopt;
}

// --- dates -----------------------------------------------------------------------------------

// The Gregorian calendar (proleptic): every fourth year is a leap year, except the centuries that
// 400 does not divide (1900 is none, 2000 is one).
constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// The days of `month` (1 to 12) in `year`.
constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}
// Whether the three numbers name a day of that calendar.
constexpr bool is_calendar_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, static_cast<unsigned>(month));
}

// Tries "%Y-%m-%d", "%d.%m.%Y", "%m/%d/%Y", "%d/%m/%Y" in order on the unchanged text.
std::optional<CivilDate> parse_date(std::string_view text);
// "%Y-%m-%d": at least four year digits, a sign outside 0..9999.
std::string format_date(const CivilDate& date);
// Days since 1970-01-01 (proleptic Gregorian).
std::int64_t day_number(const CivilDate& date);
CivilDate date_from_day_number(std::int64_t days);

// --- column rules ----------------------------------------------------------------------------

Dtype infer_dtype(std::span<const CellValue> cells);
// In place on `table`; true when the column was found and inferred float64 (and so coerced).
bool coerce_numeric_column(Table& table, std::string_view name);
// The same for the column at `col_idx` (< column_count()), without a lookup by name.
bool coerce_numeric_column_at(Table& table, std::size_t col_idx);
Table clone_table(const Table& table);
// Every name must be a column of the table (callers check).
Table project_columns(const Table& table, std::span<const std::string> names);
void add_constant_column(Table& table, std::string_view name, std::string_view text);
// Rows [first, first + count) kept, in order; columns shared where possible.
Table slice_rows(const Table& table, std::size_t first, std::size_t count);
// The rows whose indexes are listed, in that order (a gather per column).
Table gather_rows(const Table& table, std::span<const std::size_t> row_indexes);
ColumnPtr gather_column(const Column& column, std::span<const std::size_t> row_indexes);

// --- previews --------------------------------------------------------------------------------

// Preview rows for [first, first + count), written straight to JSON text.
void write_preview_rows(std::string& out, const Table& table, std::size_t first, std::size_t count);
// The DataPreview of a table ({"columns", "rows"}), as JSON text.
std::string table_preview(const Table& table);

// A loaded data file: its table and, for a workbook, every sheet name in workbook order.
struct LoadedTable {
  Table table;
  std::vector<std::string> sheet_names;
};

// --- column names ----------------------------------------------------------------------------

// Column names from one row of cells: the cell's text, or `blank_prefix` followed by the cell's
// position plus `first_number` when that text is blank ("Column" and 1 turn `"", "x", " "` into
// Column1, x, Column3).
std::vector<std::string> header_names(std::span<const CellValue> cells,
                                      std::string_view blank_prefix, std::size_t first_number);
// Repeated names made unique by a counter: "a, a, b, a" gives a, a_1, b, a_2, and a generated name
// never repeats a name of the input or an earlier generated one.
std::vector<std::string> unique_headers(std::span<const std::string> names);

}  // namespace rend
