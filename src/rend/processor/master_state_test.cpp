/*
 * Checks how a chosen header row reshapes the tables and what it resets in the master state. Small
 * tables are built from JSON rows, then passed to header_row_table directly or changed through
 * set_header_row after a selection. The exact name matching of all_columns_present is covered
 * separately.
 */
#include "processor/master_state.h"

#include <gtest/gtest.h>

#include "core/test_tables.h"

namespace rend {
namespace {

TEST(HeaderRowTable, DataRowBecomesTheHeader) {
  // Row 1 names the columns; a blank name becomes Unnamed<i>, a repeated one gets a counter.
  const Table source = testing::table_from_rows(
      {"a", "b", "c"}, Json::parse(R"([["x", " ", "x"], [1, 2, 3], [4, 5, 6]])"));
  struct Case {
    std::uint64_t header_row;
    const char* columns;
    std::size_t rows;
  };
  // Header row 3 is the last row: its numbers become the texts "4", "5" and "6", and no data rows
  // remain.
  const Case cases[] = {
      {0, R"(["a", "b", "c"])", 3},
      {1, R"(["x", "Unnamed1", "x_1"])", 2},
      {3, R"(["4", "5", "6"])", 0},
      {4, R"(["a", "b", "c"])", 3},  // beyond the last row: the file's own header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header_row);
    const Table table = header_row_table(source, c.header_row);
    EXPECT_EQ(Json(table.columns), Json::parse(c.columns));
    EXPECT_EQ(table.row_count, c.rows);
  }
}

TEST(SetHeaderRow, ClearsSelectionAndOverrides) {
  MasterState state = new_master_state(
      testing::table_from_rows({"a", "b"}, Json::parse(R"([["x", "y"], [1, 2]])")));
  select_columns(state, {"b"});
  // Set by hand so that there is an override to clear; select_columns does not add one.
  state.dtype_overrides["b"] = "object";
  EXPECT_EQ(state.current_table.columns, std::vector<std::string>{"b"});
  set_header_row(state, 1);
  EXPECT_EQ(state.working_table.columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(state.current_table.columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(state.selected_columns.empty());
  EXPECT_TRUE(state.dtype_overrides.empty());
  // The source table keeps its header, which is what lets a later header row, or 0, start from the
  // file again.
  EXPECT_EQ(state.source_table.columns, (std::vector<std::string>{"a", "b"}));
}

TEST(AllColumnsPresent, ExactNamesOnly) {
  const std::vector<std::string> columns = {"a", "B"};
  struct Case {
    std::vector<std::string> names;
    bool present;
  };
  // Order does not matter, but case and leading spaces do.
  const Case cases[] = {{{}, true}, {{"B", "a"}, true}, {{"b"}, false}, {{"a", " a"}, false}};
  for (const Case& c : cases) EXPECT_EQ(all_columns_present(c.names, columns), c.present);
}

}  // namespace
}  // namespace rend
