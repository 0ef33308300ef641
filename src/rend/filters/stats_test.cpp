/*
 * Checks column statistics and column conversion on small one-column tables written as JSON. The
 * table-driven tests build a fresh table per case and compare the outcome with literal
 * expectations, printing the case's cells on failure. The others cover absent column names and
 * tables that share a column.
 */
#include "filters/stats.h"

#include <gtest/gtest.h>

#include "core/test_tables.h"

namespace rend {
namespace {


TEST(ColumnStats, TypeCountsAndOperators) {
  struct Case {
    const char* cells;
    const char* dtype;
    std::uint64_t unique_count, null_count;
    std::size_t filters;
  };
  // Distinct values are counted by cell text: 3, "3" and 3.0 are one, the list [1, 2] equals the
  // text "[1,2]", yet two spellings of one day stay two. A null leaves numbers and dates their
  // type but turns booleans into "object".
  const Case cases[] = {
      {R"(["a", "a", null, "", " "])", "object", 3, 3, 16},  // a, the empty text, one space
      {"[]", "bool", 0, 0, 7},
      {"[1, 2, 2, null]", "float64", 3, 1, 14},  // 1, 2 and the empty text
      {R"([3, "3", 3.0])", "float64", 1, 0, 14},
      {R"(["2024-03-05", "05.03.2024", null])", "datetime64[ns]", 3, 1, 14},
      {"[true, false, true]", "bool", 2, 0, 7},
      {"[true, null]", "object", 2, 1, 16},
      {R"([[1, 2], {"a": 1}, "[1,2]"])", "object", 2, 0, 16},
  };
  for (const Case& c : cases) {
    const ColumnInfo info = column_stats(testing::column_table(c.cells), "c");
    EXPECT_EQ(info.dtype, c.dtype) << c.cells;
    EXPECT_EQ(info.unique_count, c.unique_count) << c.cells;
    EXPECT_EQ(info.null_count, c.null_count) << c.cells;
    // Only the number of operators is compared, not which ones they are.
    EXPECT_EQ(info.col_filters.size(), c.filters) << c.cells;
  }
}

// Names match by exact case: "C" is missing although "c" exists, which the last check confirms.
TEST(ColumnStats, MissingColumn) {
  const Table table = testing::column_table("[1]");
  const ColumnInfo missing = column_stats(table, "C");
  EXPECT_EQ(missing.dtype, "object");
  EXPECT_EQ(missing.unique_count, 0u);
  EXPECT_EQ(missing.null_count, 0u);
  EXPECT_TRUE(missing.col_filters.empty());
  EXPECT_EQ(column_stats(table, "c").dtype, "float64");
}

TEST(ConvertColumn, Targets) {
  struct Case {
    const char* cells;
    const char* target;
    const char* want;
  };
  // Cells that do not fit the target must come back unchanged, such as "soon" for dates or "1,5"
  // for numbers. "13/05/2024" can only be read day first. "Text" and the empty target match no
  // target, so nothing changes.
  const Case cases[] = {
      {R"([3.5, 42, null, true, "x", -0.0, [1, "a"]])", "text",
       R"(["3.5", "42", "", "true", "x", "-0", "[1,\"a\"]"])"},
      {"[9007199254740993, -7, 1e20]", "text",
       R"(["9007199254740992", "-7", "100000000000000000000"])"},
      {R"(["05.03.2024", " 2024-3-5 ", "soon", "13/05/2024", 5, null])", "date",
       R"(["2024-03-05", "2024-03-05", "soon", "2024-05-13", 5, null])"},
      {R"([" 12 ", "1,5", "nan", "x", 7, "-0", true])", "numeric",
       R"([12.0, "1,5", null, "x", 7, -0.0, true])"},
      {R"(["1", "x"])", "Text", R"(["1", "x"])"},
      {R"(["1", "x"])", "", R"(["1", "x"])"},
  };
  for (const Case& c : cases) {
    Table table = testing::column_table(c.cells);
    convert_column(table, "c", c.target);
    EXPECT_EQ(testing::column_json(table, 0), Json::parse(c.want)) << c.target << " " << c.cells;
  }
}

TEST(ConvertColumn, ReplacesTheColumnWithoutTouchingSharedCopies) {
  Table table = testing::column_table(R"(["1", "2"])");
  // Copied before the conversion, so a write into the shared column would show up here.
  const Table copy = table;
  convert_column(table, "c", "numeric");
  convert_column(table, "missing", "numeric");
  EXPECT_EQ(testing::column_json(table, 0), Json::parse("[1.0, 2.0]"));
  EXPECT_EQ(testing::column_json(copy, 0), Json::parse(R"(["1", "2"])"));
}

}  // namespace
}  // namespace rend
