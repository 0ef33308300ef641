#pragma once
// The workbook readers behind the workbook loaders: one small interface (sheet names in order, the
// date system, reading one sheet's cells) and one reader per file format (xlsx/xlsm, xlsb, xls).
// A reader only decodes; turning the cells into a Table happens in reader.cpp.
//
// Robustness contract for every reader: the input is untrusted. A reader never trusts a size or
// count from the file before checking it against what the file can hold, never loops without
// consuming input, and reports a damaged file as a failure (an empty optional / false), never by
// crashing. The messages the user sees are chosen by the caller.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/loaded_table.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kCannotOpenExcel = "Cannot open Excel file: ";
inline constexpr std::string_view kSheetNotFound = "Sheet not found: ";
inline constexpr std::string_view kNoSheets = "No sheets in workbook";
// A named sheet that exists but cannot be read (damaged), followed by the sheet's name.
inline constexpr std::string_view kCannotReadSheet = "Cannot read sheet: ";
// Followed by the file's name (its path's last component), as file_too_large() names it.
inline constexpr std::string_view kPasswordProtected = "File is password-protected: ";

enum class DateSystem : std::uint8_t { k1900, k1904 };

enum class WorkbookCellKind : std::uint8_t {
  kEmpty,
  kInteger,
  kFloat,
  kText,
  kBoolean,
  kDateTime,     // `number` is the serial value in the workbook's date system
  kIsoDateTime,  // `text` as stored, e.g. 2021-03-04T10:00:00
  kIsoDuration,  // `text` as stored, e.g. PT10H
  kError,        // #DIV/0! and friends; the code is not kept
};

// One cell as a reader delivers it. `text` is valid only during the call that receives the cell
// unless `stable_text` is set, in which case it points into storage the reader handed to
// SheetCells::keep.
struct WorkbookCell {
  WorkbookCellKind kind = WorkbookCellKind::kEmpty;
  bool stable_text = false;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string_view text;

  static WorkbookCell make_integer(std::int64_t value) {
    WorkbookCell cell(WorkbookCellKind::kInteger);
    cell.integer = value;
    return cell;
  }
  static WorkbookCell make_float(double value) {
    WorkbookCell cell(WorkbookCellKind::kFloat);
    cell.number = value;
    return cell;
  }
  static WorkbookCell make_date_time(double serial) {
    WorkbookCell cell(WorkbookCellKind::kDateTime);
    cell.number = serial;
    return cell;
  }
  static WorkbookCell make_boolean(bool value) {
    WorkbookCell cell(WorkbookCellKind::kBoolean);
    cell.boolean = value;
    return cell;
  }
  static WorkbookCell make_error() { return WorkbookCell(WorkbookCellKind::kError); }
  static WorkbookCell make_text(std::string_view text, bool stable = false,
                                WorkbookCellKind kind = WorkbookCellKind::kText) {
    WorkbookCell cell(kind);
    cell.stable_text = stable;
    cell.text = text;
    return cell;
  }

  WorkbookCell() = default;
  explicit WorkbookCell(WorkbookCellKind cell_kind) : kind(cell_kind) {}
};

// A number read from a file: a float, or a date-time when its number format shows a date or a
// time. Non-finite values never become date-times.
WorkbookCell number_cell(double value, bool date_format);
WorkbookCell integer_cell(std::int64_t value, bool date_format);

// The cells of one sheet, collected as a reader delivers them (any order; a later cell at the
// same position replaces an earlier one). Empty cells are not kept: the used range is the
// rectangle of the cells that hold something.
//
// Memory: the cells are stored once, in per-column vectors that become the table's columns. A
// sheet whose used rectangle would need far more cells than the file holds (a cell at A1 and one
// at XFD1048576) is refused: `add` or `finish` returns false.
class SheetCells {
 public:
  explicit SheetCells(DateSystem date_system);
  // Texts copied for the cells go into `arena`, which parts of a sheet read one after another on
  // one thread may share (one partly filled block per thread instead of one per part). Only one
  // SheetCells at a time may add to it.
  SheetCells(DateSystem date_system, std::shared_ptr<StringArena> arena);

  // Rows and columns count from 0. False when the sheet has outgrown its allowance.
  bool add(std::uint32_t row, std::uint32_t col, const WorkbookCell& cell);
  // The size the file declares for the sheet (its dimension record): only a hint for reserving
  // memory, believed when it is small enough to reserve anyway.
  void size_hint(std::uint32_t rows, std::uint32_t cols);
  // Storage that stable texts point into; every column built from this sheet keeps it alive.
  void keep(std::shared_ptr<const void> storage);
  // Forgets every cell and the size hint (the kept storage stays), to read the sheet again.
  void clear();
  // Memory taken by what the cells point into (the shared strings), counted against the budget.
  void charge(std::size_t bytes) { charged_ = bytes; }
  std::size_t charged() const { return charged_; }
  // Marks the sheet as too large to load (add() then refuses every cell).
  void exceed_budget() { over_budget_ = true; }
  // True when add() or finish() failed, or the reader gave up, because the sheet is too large to
  // load: its cells would exceed memory_budget() or its used range the allowance of empty cells,
  // or its parts inflate beyond what the archive may.
  bool over_budget() const { return over_budget_; }
  // Adds the cells of a later part of the sheet, read on its own, as if each had been added here
  // in order. False, adding nothing, when a row of `later` is not below every row held here or
  // the sheet would outgrow its allowance or the memory budget (then over_budget()).
  bool append(SheetCells&& later);
  // The sheet's part has been read up to `read_bytes` of about `total_bytes`: the rows are
  // expected to go on at the density seen so far, and a column that must grow in append() is
  // given room for them at once instead of doubling (each doubling copies the column and
  // touches fresh memory). Room never touched costs address space only.
  void expect_growth(std::uint64_t read_bytes, std::uint64_t total_bytes);
  DateSystem date_system() const { return date_system_; }

  struct Range {
    std::vector<CellValue> header;   // the first row, one cell per column
    std::vector<ColumnPtr> columns;  // the further rows, one column per range column
    std::size_t row_count = 0;       // cells per column
  };
  // Moves the collected cells into the range's columns. False when the rectangle is too large.
  // An empty sheet gives an empty range.
  bool finish(Range& range);

 private:
  struct Straggler {
    std::uint32_t row;
    std::uint32_t col;
    CellValue value;
  };
  std::size_t allowance() const;
  // Refuses a range beyond the allowance: false, and over_budget().
  bool outgrown();
  // False (and over_budget()) when `more_slots` further cells would exceed the memory budget.
  bool fits_budget(std::size_t more_slots, std::size_t more_text = 0);
  // The room a column growing to `size` cells from `capacity` is given by append().
  std::size_t room_for(std::size_t size, std::size_t capacity, std::size_t allowance) const;
  CellValue to_value(const WorkbookCell& cell);

  DateSystem date_system_;
  std::shared_ptr<StringArena> arena_;
  std::vector<std::shared_ptr<const void>> owners_;
  std::vector<std::shared_ptr<const void>> appended_owners_;  // the arenas of appended parts
  // columns_[col][row - base_row_]; rows above base_row_ (seen late) go to stragglers_.
  std::vector<std::vector<CellValue>> columns_;
  std::vector<Straggler> stragglers_;
  std::uint32_t base_row_ = 0;
  std::uint32_t min_row_ = 0, max_row_ = 0, min_col_ = 0, max_col_ = 0;
  std::size_t hint_rows_ = 0;
  std::size_t present_ = 0;  // cells added
  std::size_t slots_ = 0;    // cells allocated in columns_
  std::size_t charged_ = 0;
  std::size_t text_bytes_ = 0;      // texts this one copied into arena_
  std::size_t appended_bytes_ = 0;  // texts in the arenas of appended parts
  std::size_t expected_rows_ = 0;   // rows from base_row_ that append() makes room for
  bool over_budget_ = false;
};

// An opened workbook: the sheet names in workbook order, the date system, and a way to read one
// sheet (by its position among the names) into SheetCells. `read_sheet` returns false when the
// sheet cannot be read; the reader keeps whatever it needs (the file bytes) alive itself.
struct WorkbookReader {
  std::vector<std::string> sheet_names;
  DateSystem date_system = DateSystem::k1900;
  std::function<bool(std::size_t sheet_idx, SheetCells& cells)> read_sheet;
};

using WorkbookBytes = std::shared_ptr<const std::string>;

std::optional<WorkbookReader> open_xlsx(WorkbookBytes bytes);
std::optional<WorkbookReader> open_xlsb(WorkbookBytes bytes);
std::optional<WorkbookReader> open_xls(WorkbookBytes bytes);
// The zip-based formats straight from their file, reading only the parts they need.
std::optional<WorkbookReader> open_xlsx_file(const std::filesystem::path& path);
std::optional<WorkbookReader> open_xlsb_file(const std::filesystem::path& path);
std::optional<WorkbookReader> open_xls_file(const std::filesystem::path& path);

// Whether workbook bytes are password-protected: an encrypted Office Open XML package (a compound
// file holding the streams EncryptionInfo and EncryptedPackage) or an xls workbook whose globals
// hold a FILEPASS record. Asked only of files that did not open.
bool is_password_protected(std::string_view bytes);
// The same for a file: only a compound file is read (whole), anything else is not.
bool is_password_protected_file(const std::filesystem::path& path);

// The named sheet (none or "": the first) of an opened workbook as a table, with the workbook's
// sheet names. Fails with "Cannot open Excel file: " and `path_text` when there is no reader or
// the first sheet cannot be read, "Sheet not found: " when the named one is missing, "Cannot read
// sheet: " when it cannot be read, "No sheets in workbook", and file_too_large(path_text) when
// the sheet is too large to load (SheetCells::over_budget()).
Result<LoadedTable> load_workbook(std::optional<WorkbookReader> reader,
                                  std::optional<std::string_view> sheet,
                                  std::string_view path_text);

// --- cell rules --------------------------------------------------------------------------------

// The date of a date-time cell as "%Y-%m-%d" (the time of day dropped), counting serial 1 as
// 1900-01-01 in the 1900 system (serials below 60 are shifted by one day, so 59 and 60 both give
// 1900-02-28) and serial 0 as 1904-01-01 in the 1904 system. A serial whose date cannot be
// represented gives the serial itself as float text.
std::string excel_date_text(double serial, DateSystem date_system);
std::string cell_to_text(const WorkbookCell& cell, DateSystem date_system);
// Texts (date texts included) are copied into `arena`.
CellValue cell_to_value(const WorkbookCell& cell, DateSystem date_system, StringArena& arena);
// Column names from the first row of a range: the cell text, or "Column" and the 1-based position
// when that text is blank (`"", "x", " "` gives `Column1, x, Column3`).
std::vector<std::string> header_texts(std::span<const CellValue> first_row);

// --- number formats ----------------------------------------------------------------------------

// True when a number shown with this format code is a date or a time ("yyyy-mm-dd", "h:mm",
// "[h]:mm:ss"); quoted text, escaped characters and colour/condition brackets do not count
// ("0.00 \"days\"" is not a date).
bool is_date_format_code(std::string_view code);
// The built-in number formats that show dates or times (ids 14-22, 27-36, 45-47, 50-58).
bool is_builtin_date_format(std::uint32_t format_id);
// One flag per cell style: does its number format show a date or a time? Custom formats by id
// take precedence over the built-in ones.
std::vector<bool> date_styles_from_formats(const std::vector<std::uint32_t>& style_formats,
                                           const std::map<std::uint32_t, std::string>& custom);

}  // namespace rend
