// Previews of wide tables: a preview holds a run of at most kPreviewColumns columns, so that a
// reply stays about as small as what the page draws, whatever the width of the table.
#pragma once

#include <cstddef>
#include <string>

#include "core/table.h"

namespace rend {

// The columns [start, start + count) of a table.
struct ColumnSpan {
  std::size_t start = 0;
  std::size_t count = 0;
};

// The most columns a preview holds. `table_preview` of a wider table holds its first
// kPreviewColumns and ends with "column_start" 0 and "column_count" (the table's column count).
inline constexpr std::size_t kPreviewColumns = 100;

// Every column of the table.
ColumnSpan all_columns(const Table& table);

// Preview rows for [first, first + count), written straight to JSON text.
void write_preview_rows(std::string& out, const Table& table, std::size_t first, std::size_t count);
// The DataPreview of a table ({"columns", "rows"}), as JSON text.
std::string table_preview(const Table& table);

// Preview rows for [first, first + count) over the columns of `span`, written straight to JSON
// text.
void write_preview_rows(std::string& out, const Table& table, std::size_t first, std::size_t count,
                        ColumnSpan span);

}  // namespace rend
