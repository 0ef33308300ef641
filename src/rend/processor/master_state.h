#pragma once
// The master state: the loaded file's tables and what the user chose on them, kept between
// requests, and the steps on it that several requests take.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/table.h"

namespace rend {

struct MasterState {
  Table source_table;
  Table working_table;
  Table current_table;
  std::vector<std::string> selected_columns;
  std::map<std::string, std::string> dtype_overrides;  // column name -> dtype name
  std::uint64_t header_row = 0;
  // The path the source table was loaded from, as the request gave it.
  std::string data_path;
};

// Registered once by the application; the invoke bridge holds `mutex` for a whole request.
struct BackendState {
  std::mutex mutex;
  std::optional<MasterState> master;
};

MasterState new_master_state(Table table);

// Data row n (from 1) becomes the header and the rows above it go; 0, or n beyond the last row,
// restores the file's own header. Rebuilds working and current tables, clears selection and
// type overrides.
void set_header_row(MasterState& state, std::uint64_t header_row);
// The working table of a header row: data row n (from 1) gives the names and the rows above it
// go; any other n gives the source table.
Table header_row_table(const Table& source, std::uint64_t header_row);
// Takes the tables of a header row; only moves, so nothing can fail half-way.
void take_header_row(MasterState& state, std::uint64_t header_row, Table working,
                     Table current) noexcept;
// `names` must all be columns of the working table.
void select_columns(MasterState& state, std::vector<std::string> names);
// Header names from one row's cells: the cell text, or "Unnamed<i>" when it is blank.
std::vector<std::string> row_texts(const Table& table, std::size_t row_idx);
// Whether every name equals one of the columns exactly (true for no names).
bool all_columns_present(std::span<const std::string> names, std::span<const std::string> columns);

}  // namespace rend
