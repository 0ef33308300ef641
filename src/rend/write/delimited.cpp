// The delimited writer: comma- or tab-separated text through a temporary file.
#include "write/delimited.h"

#include <array>
#include <string>
#include <string_view>

#include "core/cell_text.h"
#include "core/file_io.h"
#include "write/temp_file.h"

namespace rend {
namespace {

// Delimited output is flushed to the file whenever this much is buffered. Larger than the usual
// 8 KiB: on a 100 MB result the number of write calls decides much of the time taken.
constexpr std::size_t kDelimitedBuffer = 64 * 1024;

// Which bytes force a field into quotes, for one delimiter.
class QuoteRule {
 public:
  explicit QuoteRule(char delimiter) {
    special_[static_cast<unsigned char>(delimiter)] = true;
    special_['"'] = true;
    special_['\r'] = true;
    special_['\n'] = true;
  }
  bool needs_quotes(std::string_view field) const {
    for (const char byte : field) {
      if (special_[static_cast<unsigned char>(byte)]) return true;
    }
    return false;
  }

 private:
  std::array<bool, 256> special_{};
};

void append_quoted(std::string& out, std::string_view field) {
  out += '"';
  for (const char byte : field) {
    if (byte == '"') out += '"';
    out += byte;
  }
  out += '"';
}

// Appends one field. A record of a single empty field is written as "" so that it reads back as
// a record rather than as a blank line.
void append_field(std::string& out, std::string_view field, const QuoteRule& rule,
                  bool only_field) {
  if (field.empty()) {
    if (only_field) out += "\"\"";
    return;
  }
  if (rule.needs_quotes(field)) {
    append_quoted(out, field);
  } else {
    out += field;
  }
}

// The delimited text of the table, written to `fd`.
Result<void> write_delimited_text(const Table& table, int fd, char delimiter);

}  // namespace

Result<SaveOutcome> write_delimited(const Table& table, const std::filesystem::path& path,
                                    char delimiter, Existing existing) {
  if (existing == Existing::kKeep && exists_here(path)) return SaveOutcome::kPathTaken;
  remove_stale_temps(path.parent_path());
  auto temp = TempFile::create_beside(path);
  if (!temp) return std::unexpected(file_create_error(path));
  if (auto written = write_delimited_text(table, temp->fd(), delimiter); !written) {
    return std::unexpected(written.error());
  }
  auto placed = temp->move_to(path, existing);
  if (!placed) return std::unexpected(file_create_error(path));
  return placed;
}

namespace {

Result<void> write_delimited_text(const Table& table, int fd, char delimiter) {
  const QuoteRule rule(delimiter);
  const std::size_t column_count = table.column_count();
  const bool single_column = column_count == 1;
  std::string buffer;
  buffer.reserve(kDelimitedBuffer * 2);

  for (std::size_t col_idx = 0; col_idx < column_count; ++col_idx) {
    if (col_idx > 0) buffer += delimiter;
    append_field(buffer, table.columns[col_idx], rule, single_column);
  }
  buffer += '\n';

  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    for (std::size_t col_idx = 0; col_idx < column_count; ++col_idx) {
      if (col_idx > 0) buffer += delimiter;
      const CellValue& cell = table.cell(row_idx, col_idx);
      switch (cell.kind()) {
        case CellKind::kText:
          append_field(buffer, cell.as_text(), rule, single_column);
          break;
        case CellKind::kNull:
          append_field(buffer, {}, rule, single_column);
          break;
        default:
          // Numbers and booleans never hold a delimiter, a quote or a line break.
          append_value_text(buffer, cell);
          break;
      }
    }
    buffer += '\n';
    if (buffer.size() >= kDelimitedBuffer) {
      if (auto written = write_all(fd, buffer); !written) return written;
      buffer.clear();
    }
  }
  return write_all(fd, buffer);
}

}  // namespace

}  // namespace rend
