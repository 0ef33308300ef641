/*
 * Checks the engine's contract around the operators more than the operators themselves: what
 * passes the table through, where results are written and which columns stay shared. Most tests
 * build the small table kTwoColumns, send one operator through run and compare the result as JSON,
 * by row count or by column names. The last test compares the operator table with the lists
 * offered per column type, in both directions.
 */
#include "filters/engine.h"

#include <gtest/gtest.h>

#include <set>

#include "core/test_tables.h"
#include "filters/test_filters.h"

namespace rend {
namespace {

using testing::column_json;
using testing::table_from_json;
using testing::table_json;

const char* const kTwoColumns = R"({"A": ["x", "y", "x"], "B": [1, 2, 3]})";

// Forwards to apply_filter without a replacement map. Leaving out `output` selects keep mode for
// mask operators and in-place writing for cell operators.
Table run(const Table& table, std::string_view op, std::string_view column,
          std::vector<std::string> values, std::optional<std::string_view> output = std::nullopt,
          std::string_view yes = "", std::string_view no = "") {
  return apply_filter(table, op, column, values, nullptr, output, yes, no);
}

TEST(ApplyFilter, NamesMatchExactlyOrPassTheTableThrough) {
  const Table table = table_from_json(kTwoColumns);
  // Near misses in case and spacing, plus the empty name and "None". Were one of them accepted as
  // "is in", the row count would fall from 3 to 2, as the exact name shows below.
  for (const char* name : {"Is in", "is  in", " is in", "is in ", "", "None", "IS IN"}) {
    const Table result = run(table, name, "A", {"x"});
    EXPECT_EQ(table_json(result), table_json(table)) << name;
  }
  EXPECT_EQ(run(table, "is in", "A", {"x"}).row_count, 2u);
}

TEST(ApplyFilter, MissingColumnGivesTheTableUnchanged) {
  const Table table = table_from_json(kTwoColumns);
  for (const FilterOperator& op : filter_operators()) {
    if (op.name == "concat_columns") continue;  // it reads the columns its values name instead
    // "left:1" is a value "char extract" can use, so for that operator the missing column alone
    // must be the reason nothing changes.
    const Table result = run(table, op.name, "Z", {"left:1"}, "out", "t", "f");
    EXPECT_EQ(table_json(result), table_json(table)) << op.name;
    EXPECT_EQ(result.columns, table.columns) << op.name;
  }
}

TEST(ApplyFilter, EmptyValueListsFollowTheOperatorsRule) {
  struct Case {
    const char* op;
    std::vector<std::string> values;
    std::size_t rows;  // rows kept out of 3
  };
  // An empty list and a list holding one empty text are different inputs. "is exactly" with no
  // values has nothing to compare and keeps all 3 rows, but with "" it looks for empty cells and
  // keeps 0. "is in" takes the empty list as a real set that no cell belongs to, so it keeps 0
  // too.
  const Case cases[] = {
      {"is in", {}, 0},        {"not in", {}, 3},          {"is exactly", {}, 3},
      {"is exactly", {""}, 0}, {"not exactly", {""}, 3},   {"starts with", {""}, 3},
      {"ends with", {""}, 3},  {"only contains", {""}, 3}, {"delete contains", {""}, 3},
      {"= equals", {}, 3},     {"char extract", {}, 3},    {"not exactly", {}, 3},
  };
  const Table table = table_from_json(kTwoColumns);
  for (const Case& c : cases) {
    EXPECT_EQ(run(table, c.op, "A", c.values).row_count, c.rows) << c.op;
  }
}

TEST(ApplyFilter, LabelModeWritesTextLabelsIntoTheOutputColumn) {
  const Table table = table_from_json(kTwoColumns);
  // A new column is appended with a label per row; no row is dropped.
  EXPECT_EQ(table_json(run(table, "is in", "A", {"x"}, "hit", "1", "")),
            Json::parse(R"({"A": ["x", "y", "x"], "B": [1, 2, 3], "hit": ["1", "", "1"]})"));
  // An existing column, the filter column itself included, is overwritten in place.
  EXPECT_EQ(table_json(run(table, "is in", "A", {"x"}, "A", "yes", "no")),
            Json::parse(R"({"A": ["yes", "no", "yes"], "B": [1, 2, 3]})"));
  // An empty list labels every row false.
  EXPECT_EQ(column_json(run(table, "is in", "A", {}, "hit", "t", "f"), 2),
            Json::parse(R"(["f", "f", "f"])"));
}

TEST(ApplyFilter, LabelModeOnNoRowsStillAddsTheColumn) {
  const Table table = table_from_json(R"({"A": []})");
  const Table result = run(table, "is in", "A", {"x"}, "hit", "t", "f");
  EXPECT_EQ(result.columns, (std::vector<std::string>{"A", "hit"}));
  EXPECT_EQ(result.row_count, 0u);
}

TEST(ApplyFilter, RowDroppingOperatorsIgnoreTheOutputColumn) {
  const Table table = table_from_json(kTwoColumns);
  // "x" occurs twice in column A, so each of these operators has something to drop. The output
  // column and labels are passed along and must leave no trace.
  for (const char* op : {"delete duplicates", "delete all if duplicates", "delete contains"}) {
    const Table result = run(table, op, "A", {"x"}, "out", "t", "f");
    EXPECT_EQ(result.columns, table.columns) << op;
    EXPECT_LT(result.row_count, 3u) << op;
  }
}

TEST(ApplyFilter, CellOperatorsWriteByTheColumnWritingRule) {
  const Table table = table_from_json(kTwoColumns);
  // Numbers are read as text and the extracted cells stay text, so 1 becomes "1".
  EXPECT_EQ(table_json(run(table, "char extract", "B", {"left:1"})),
            Json::parse(R"({"A": ["x", "y", "x"], "B": ["1", "2", "3"]})"));
  // Reads A but writes into the existing B, which keeps its position.
  EXPECT_EQ(table_json(run(table, "char extract", "A", {"left:1"}, "B")),
            Json::parse(R"({"A": ["x", "y", "x"], "B": ["x", "y", "x"]})"));
  // C does not exist yet, so it is appended after the other columns.
  EXPECT_EQ(run(table, "char extract", "A", {"left:1"}, "C").columns,
            (std::vector<std::string>{"A", "B", "C"}));
}

TEST(ApplyFilter, ResultsShareTheColumnsTheyDoNotChange) {
  const Table table = table_from_json(kTwoColumns);
  const Table all_kept = run(table, "not in", "A", {"q"});
  // Compares the column pointers, not the cells. No row holds "q", so keep_rows returns the table
  // itself instead of gathering new columns.
  EXPECT_EQ(all_kept.data[0], table.data[0]);
  const Table labelled = run(table, "is in", "A", {"x"}, "hit", "t", "f");
  EXPECT_EQ(labelled.data[1], table.data[1]);
  const Table filtered = run(table, "is in", "A", {"x"});
  EXPECT_EQ(column_json(filtered, 1), Json::parse("[1, 3]"));
  EXPECT_EQ(column_json(table, 1), Json::parse("[1, 2, 3]"));  // the input is untouched
}

TEST(ApplyFilter, ConvertCoercesNumericColumnsOnly) {
  EXPECT_EQ(testing::kept_cells("convert", R"(["1", "2.5"])", {}), Json::parse("[1.0, 2.5]"));
  // One text that is not a number keeps the whole column as it was: "1" stays text as well.
  EXPECT_EQ(testing::kept_cells("convert", R"(["1", "abc"])", {}), Json::parse(R"(["1", "abc"])"));
}

TEST(FilterOperators, EveryListedNameHasAnOperator) {
  std::set<std::string_view> listed;
  // Goes through all four column types, since each list covers only part of the operators;
  // `listed` gathers their union for the reverse check.
  for (Dtype dtype : {Dtype::kFloat64, Dtype::kDatetime, Dtype::kBool, Dtype::kObject}) {
    for (std::string_view name : col_filters_for(dtype)) {
      bool found = false;
      for (const FilterOperator& op : filter_operators()) found = found || op.name == name;
      EXPECT_TRUE(found) << name;
      listed.insert(name);
    }
  }
  // The other way round: each operator is offered for some column type (or is one of the two that
  // only filter sets name), under a name no other operator has, which would hide one of them.
  std::set<std::string_view> names;
  for (const FilterOperator& op : filter_operators()) {
    EXPECT_TRUE(listed.contains(op.name) || op.name == "convert" || op.name == "concat_columns")
        << op.name;
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
  }
}

}  // namespace
}  // namespace rend
