// From an opened workbook to a table: read one sheet's used range, turn its first row into column
// names and the rest into columns, and write the texts of date columns in the one date form.
#include "workbook/reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/cell_text.h"
#include "core/dates.h"
#include "core/file_io.h"
#include "core/header_names.h"
#include "core/memory_budget.h"
#include "core/parallel.h"
#include "workbook/cfb.h"

namespace rend {
namespace {

constexpr std::string_view kBlankHeaderPrefix = "Column";
constexpr double kMillisecondsPerDay = 86'400'000.0;
// Serial 0 of the 1904 system is serial 1462 of the 1900 system.
constexpr double k1904Offset = 1462;
// Dates the 1900 system counts one day too many from 1 March 1900 on (it has a 29 February).
constexpr double kFirstUnshiftedSerial = 60;
// The representable dates: years -262144 to 262143.
constexpr CivilDate kFirstDate{-262144, 1, 1};
constexpr CivilDate kLastDate{262143, 12, 31};
constexpr CivilDate kSerialEpoch{1899, 12, 30};

// Once the columns are built, a column whose cells infer as dates has its date texts rewritten
// "%Y-%m-%d" ("05.03.2024" becomes "2024-03-05"); its other cells stay. The columns' types are
// inferred side by side on every core; the date columns are then rewritten one at a time, so
// that only one new column is held at once besides the table.
void rewrite_date_columns(Table& table) {
  std::vector<char> dates(table.column_count());
  run_in_parallel(table.column_count(), core_count(), [&](std::size_t col_idx) {
    dates[col_idx] = infer_dtype(table.column(col_idx).cells) == Dtype::kDatetime;
  });
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    if (!dates[col_idx]) continue;
    const Column& column = table.column(col_idx);
    // Dates read from date-time cells are written so already: a column changes, and is copied,
    // only from its first text that is written otherwise.
    std::optional<ColumnBuilder> builder;
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      const CellValue& cell = column.cells[row_idx];
      std::optional<std::string> written;
      if (cell.is_text()) {
        if (const auto date = parse_date(trim_unicode(cell.as_text()))) {
          written = format_date(*date);
          if (*written == cell.as_text()) written.reset();
        }
      }
      if (written && !builder) {
        builder.emplace(table.row_count);
        for (std::size_t earlier = 0; earlier < row_idx; ++earlier) {
          builder->push_from(column, earlier);
        }
      }
      if (!builder) continue;
      if (written) {
        builder->push_text(*written);
      } else {
        builder->push_from(column, row_idx);
      }
    }
    if (builder) table.data[col_idx] = builder->finish();
  }
}

Table build_table(SheetCells::Range& range) {
  Table table;
  const std::vector<std::string> names = unique_headers(header_texts(range.header));
  table.row_count = range.row_count;
  for (std::size_t col_idx = 0; col_idx < names.size(); ++col_idx) {
    table.add_column(names[col_idx], std::move(range.columns[col_idx]));
  }
  rewrite_date_columns(table);
  return table;
}

}  // namespace

std::string excel_date_text(double serial, DateSystem date_system) {
  if (!std::isfinite(serial)) return "";
  double shifted = serial;
  if (date_system == DateSystem::k1904) shifted += k1904Offset;
  if (shifted < kFirstUnshiftedSerial) shifted += 1;
  const double ms = std::round(shifted * kMillisecondsPerDay);  // halves away from zero
  // Beyond about 2.9e8 years either way the date is out of range anyway; this also keeps the
  // conversion to an integer defined.
  if (std::abs(ms) < 9.2e18) {
    const auto whole_ms = static_cast<std::int64_t>(ms);
    std::int64_t days = whole_ms / 86'400'000;
    if (whole_ms % 86'400'000 < 0) --days;  // the date of a time before midnight
    static const std::int64_t epoch = day_number(kSerialEpoch);
    static const std::int64_t first = day_number(kFirstDate);
    static const std::int64_t last = day_number(kLastDate);
    const std::int64_t day = epoch + days;
    if (day >= first && day <= last) return format_date(date_from_day_number(day));
  }
  return float_text(serial);
}

std::string cell_to_text(const WorkbookCell& cell, DateSystem date_system) {
  switch (cell.kind) {
    case WorkbookCellKind::kInteger:
      return std::to_string(cell.integer);
    case WorkbookCellKind::kFloat:
      return std::isfinite(cell.number) ? float_text(cell.number) : std::string();
    case WorkbookCellKind::kText:
    case WorkbookCellKind::kIsoDateTime:
    case WorkbookCellKind::kIsoDuration:
      return std::string(cell.text);
    case WorkbookCellKind::kBoolean:
      return cell.boolean ? "true" : "false";
    case WorkbookCellKind::kDateTime:
      return excel_date_text(cell.number, date_system);
    case WorkbookCellKind::kError:
    case WorkbookCellKind::kEmpty:
      break;
  }
  return "";
}

CellValue cell_to_value(const WorkbookCell& cell, DateSystem date_system, StringArena& arena) {
  switch (cell.kind) {
    case WorkbookCellKind::kInteger:
      return cell.integer >= 0 ? CellValue::uint(static_cast<std::uint64_t>(cell.integer))
                               : CellValue::sint(cell.integer);
    case WorkbookCellKind::kFloat:
      return CellValue::real(cell.number);
    case WorkbookCellKind::kText:
    case WorkbookCellKind::kIsoDateTime:
    case WorkbookCellKind::kIsoDuration:
      return CellValue::text_ref(arena.add(cell.text));
    case WorkbookCellKind::kBoolean:
      return CellValue::boolean(cell.boolean);
    case WorkbookCellKind::kDateTime:
      return CellValue::text_ref(arena.add(excel_date_text(cell.number, date_system)));
    case WorkbookCellKind::kError:
    case WorkbookCellKind::kEmpty:
      break;
  }
  return CellValue::null();
}

std::vector<std::string> header_texts(std::span<const CellValue> first_row) {
  return header_names(first_row, kBlankHeaderPrefix, 1);
}

std::optional<WorkbookReader> open_xls_file(const std::filesystem::path& path) {
  // read_whole_file refuses anything but a regular file.
  Result<std::string> bytes = read_whole_file(path);
  if (!bytes) return std::nullopt;
  return open_xls(std::make_shared<const std::string>(std::move(*bytes)));
}

bool is_password_protected_file(const std::filesystem::path& path) {
  // Only a compound file is read whole (never one beyond the memory budget): its first bytes
  // tell.
  Result<OpenedFile> opened = open_regular_file(path);
  if (!opened) return false;
  std::array<char, 8> head{};
  if (::pread(opened->file.get(), head.data(), head.size(), 0) !=
          static_cast<ssize_t>(head.size()) ||
      !is_compound_file(std::string_view(head.data(), head.size()))) {
    return false;
  }
  Result<std::string> bytes = read_whole_file(path, memory_budget());
  return bytes && is_password_protected(*bytes);
}

Result<LoadedTable> load_workbook(std::optional<WorkbookReader> reader,
                                  std::optional<std::string_view> sheet,
                                  std::string_view path_text) {
  if (!reader) return fail(std::string(kCannotOpenExcel) + std::string(path_text));

  const bool named = sheet.has_value() && !sheet->empty();
  std::size_t sheet_idx = 0;
  if (named) {
    const auto found = std::find(reader->sheet_names.begin(), reader->sheet_names.end(), *sheet);
    if (found == reader->sheet_names.end()) {
      return fail(std::string(kSheetNotFound) + std::string(*sheet));
    }
    sheet_idx = static_cast<std::size_t>(found - reader->sheet_names.begin());
  } else if (reader->sheet_names.empty()) {
    return fail(std::string(kNoSheets));
  }

  SheetCells cells(reader->date_system);
  SheetCells::Range range;
  if (!reader->read_sheet(sheet_idx, cells) || !cells.finish(range)) {
    if (cells.over_budget()) return fail(file_too_large(path_text));
    // The first sheet's failure is the reader's, which names the file.
    if (named) return fail(std::string(kCannotReadSheet) + std::string(*sheet));
    return fail(std::string(kCannotOpenExcel) + std::string(path_text));
  }
  return LoadedTable{build_table(range), std::move(reader->sheet_names)};
}

}  // namespace rend
