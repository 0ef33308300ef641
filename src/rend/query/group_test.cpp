/*
 * Checks grouping, pivoting, the aggregations and the totals by feeding small tables through them
 * and comparing the results with expected JSON. Tables come from JSON text or, for the size
 * limits, from a generator whose columns have a known number of distinct values. Results are
 * compared as dumped text or parsed JSON, so cell values, row order and column order are pinned
 * together. Failures are compared by their exact message, which also fixes which of two errors is
 * reported first. The memory tests replace the budget for one scope only, so the order of scope
 * and call decides what they check.
 */
#include "query/group.h"

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "query/test_support.h"

namespace rend {
namespace {

using testing::column_of;
using testing::json_text;
using testing::rows_text;
using testing::table_of;

// Every row in one bucket.
Result<std::vector<CellValue>> aggregate_all(const Table& table, const ResultCol& rc) {
  // One entry per row is needed, each naming bucket 0. The bucket count is given separately, so
  // the result has one cell even when no row holds a number.
  const std::vector<std::uint32_t> buckets(table.row_count, 0);
  return aggregate_values(table, buckets, 1, rc);
}

TEST(AggregateValues, SixAggregations) {
  // The cells are a JSON array for the single column c, and the expected text is the dumped result
  // cell. The dump keeps the number's kind visible: a sum is 6.0, a count is 3.
  struct Case {
    const char* agg;
    const char* cells;
    const char* expected;
  };
  // Only numbers and texts that read as numbers are added: 1 + 2 + 3 gives 6.0, while null, "x"
  // and true add nothing. A NaN spoils a sum or an average, but a minimum or maximum passes over
  // it as long as another number is there. Distinct Count compares texts: null and "" are one, "a"
  // is the second, and 1, "1" and 1.0 are the third. The last case has two numbers with the same
  // 64 bits but different kinds, which must not be merged.
  const Case cases[] = {
      {"Sum", R"([1, "2", " 3 ", null, "x", true])", "6.0"},
      {"Sum", R"([null, "x"])", "0.0"},
      {"Sum", R"([0.1, 0.2])", "0.3"},
      {"Sum", R"([1e305, 1])", "null"},  // × 10000 overflows
      {"Sum", R"([1, "nan"])", "null"},
      {"Sum", R"([0.00005, 0])", "0.0001"},  // halves away from zero
      {"Sum", R"([-0.00005])", "-0.0001"},
      {"Count", R"([null, "x", 1])", "3"},
      {"Average", R"([1, 2, 2])", "1.6667"},
      {"Average", R"([null, "x"])", "null"},
      {"Average", R"([1, "nan"])", "null"},
      {"Minimum", R"(["nan", 3, -2, "x"])", "-2.0"},
      {"Maximum", R"(["nan", 3, -2])", "3.0"},
      {"Maximum", R"([3, "nan"])", "3.0"},
      {"Maximum", R"(["nan", "NaN"])", "null"},
      {"Maximum", R"(["inf", 3])", "null"},
      {"Minimum", R"([null])", "null"},
      {"Distinct Count", R"([null, "", "a", "a", 1, "1", 1.0])", "3"},
      {"Distinct Count", R"([-1, 18446744073709551615])", "2"},
  };
  for (const Case& c : cases) {
    const Table table = column_of(c.cells);
    Result<std::vector<CellValue>> cells = aggregate_all(table, ResultCol{c.agg, "c", ""});
    ASSERT_TRUE(cells) << cells.error().message;
    EXPECT_EQ(cell_to_json((*cells)[0]).dump(), c.expected) << c.agg << " " << c.cells;
  }
}

TEST(AggregateValues, ColumnIsCheckedBeforeTheName) {
  const Table table = column_of("[1]");
  // Both the column and the aggregation are wrong here, and the column error wins.
  EXPECT_EQ(aggregate_all(table, ResultCol{"Median", "x", ""}).error().message,
            "Result column not found: x");
  // Aggregation names are case-sensitive, so "sum" is not "Sum".
  EXPECT_EQ(aggregate_all(table, ResultCol{"sum", "c", ""}).error().message,
            "Unsupported aggregation: sum");
  EXPECT_EQ(aggregate_all(table, ResultCol{}).error().message, "Result column not found: ");
}

TEST(ResultColName, NameUnlessBlank) {
  EXPECT_EQ(result_col_name({"Sum", "Price", ""}), "Price Sum");
  // The ideographic space U+3000 counts as blank too, so an ASCII-only trim would wrongly keep
  // this name.
  EXPECT_EQ(result_col_name({"Sum", "Price", " \u3000 "}), "Price Sum");
  EXPECT_EQ(result_col_name({"Sum", "Price", " Total Sales "}), " Total Sales ");
  // With column and aggregation both empty, only the space between them remains.
  EXPECT_EQ(result_col_name({}), " ");
}

TEST(GroupAggregate, GroupsByCellTextsInFirstSeenOrder) {
  // The number 1 and the text 1 share a group (its cell is the first row's); null and "" too.
  const Table table = table_of({"k", "v"}, R"([[1, 10], ["b", 1], ["1", 5], [null, 2], ["", 3]])");
  const std::vector<std::string> group_by = {"k"};
  const ResultCol results[] = {{"Sum", "v", ""}, {"Count", "v", "n"}};
  Result<Table> grouped = group_aggregate(table, group_by, results);
  ASSERT_TRUE(grouped) << grouped.error().message;
  EXPECT_EQ(grouped->columns, (std::vector<std::string>{"k", "v Sum", "n"}));
  // Rows 1 and "1" give 10 + 5 = 15.0 over two rows, and null and "" give 2 + 3 = 5.0. The groups
  // come out in the order 1, "b", null, not sorted.
  EXPECT_EQ(rows_text(*grouped), json_text(R"([[1,15.0,2],["b",1.0,1],[null,5.0,2]])"));
}

TEST(GroupAggregate, SumsAndAveragesOfSeveralColumns) {
  // Sums and averages of one column share their additions, never those of another column.
  const Table table = table_of({"k", "v", "w"}, R"([["a", 1, 10], ["b", 2, "x"], ["a", 4, 30]])");
  const std::vector<std::string> group_by = {"k"};
  // The columns alternate, so additions shared under the wrong column would show. Group a has v =
  // 1 + 4 and w = 10 + 30, giving 5.0, 20.0, 2.5 and 40.0. Group b has no number in w, so its
  // average is null while its sum is 0.0.
  const ResultCol results[] = {
      {"Sum", "v", ""}, {"Average", "w", ""}, {"Average", "v", ""}, {"Sum", "w", ""}};
  Result<Table> grouped = group_aggregate(table, group_by, results);
  ASSERT_TRUE(grouped) << grouped.error().message;
  EXPECT_EQ(rows_text(*grouped), json_text(R"([["a",5.0,20.0,2.5,40.0],["b",2.0,null,2.0,0.0]])"));
}

TEST(GroupAggregate, DistinctCountsPerGroup) {
  // A text shared by two groups counts in each; null and "" are one text.
  const Table table = table_of(
      {"k", "v"}, R"([["a","x"],["b","x"],["a","y"],["b","x"],["a",null],["a",""],["c",1]])");
  const std::vector<std::string> group_by = {"k"};
  // The span below views this one object without copying it, so it has to be a named variable that
  // outlives the call.
  const ResultCol distinct{"Distinct Count", "v", ""};
  Result<Table> grouped = group_aggregate(table, group_by, std::span(&distinct, 1));
  ASSERT_TRUE(grouped);
  // Group a holds "x", "y" and the empty text, which makes 3 from four rows. Group b holds "x"
  // twice, which makes 1.
  EXPECT_EQ(rows_text(*grouped), json_text(R"([["a",3],["b",1],["c",1]])"));
}

TEST(GroupAggregate, KeysAreListsNotJoinedTexts) {
  const Table table = table_of({"a", "b"}, R"([["x | y", "z"], ["x", "y | z"], ["x", "y | z"]])");
  // Joined with a separator, the first two rows would both start "x | y | z" and merge; compared
  // item by item they stay apart, and only the two equal rows collapse. Naming a column twice is
  // allowed and gives it twice in the result.
  const std::vector<std::string> group_by = {"a", "b", "a"};
  Result<Table> grouped = group_aggregate(table, group_by, {});
  ASSERT_TRUE(grouped);
  EXPECT_EQ(grouped->columns, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(rows_text(*grouped), json_text(R"([["x | y","z","x | y"],["x","y | z","x"]])"));
}

TEST(GroupAggregate, ManyGroupsKeepFirstSeenOrder) {
  // Enough groups to make the hash tables grow several times.
  Json rows = Json::array();
  // The first key repeats every 1000 rows and the second every 3, so a pair would first repeat
  // after 3000 rows. For these keys group_rows has 1000 × 3 = 3000 combinations, above its dense
  // limit of 1024, so it goes through TupleInterner, whose slots double from 64 to 8192.
  for (int row = 0; row < 3000; ++row) rows.push_back({(row * 7919) % 1000, row % 3, 1});
  const Table table = table_of({"a", "b", "v"}, rows.dump());
  const std::vector<std::string> group_by = {"a", "b"};
  const ResultCol count{"Count", "v", ""};
  Result<Table> grouped = group_aggregate(table, group_by, std::span(&count, 1));
  ASSERT_TRUE(grouped);
  // This has to stop the test on a mismatch, because the loop below reads 3000 rows.
  ASSERT_EQ(grouped->row_count, 3000u);  // 7919 and 1000 are coprime, 3 divides neither
  for (std::size_t row = 0; row < 3000; ++row) {
    EXPECT_EQ(grouped->cell(row, 0).as_uint(), (row * 7919) % 1000);
    EXPECT_EQ(grouped->cell(row, 2).as_uint(), 1u);
  }
}

TEST(GroupAggregate, Failures) {
  const Table table = table_of({"k", "v"}, R"([["a", 1]])");
  // The first name exists and the second differs only in case, so lookup is case-sensitive and the
  // message names the column that failed.
  const std::vector<std::string> missing_group = {"k", "K"};
  EXPECT_EQ(group_aggregate(table, missing_group, {}).error().message, "Group column not found: K");
  const std::vector<std::string> group_by = {"k"};
  // The first result column evaluated decides, the column error before the name error.
  const ResultCol results[] = {{"Sum", "v", ""}, {"Mean", "w", ""}, {"Mean", "v", ""}};
  EXPECT_EQ(group_aggregate(table, group_by, results).error().message,
            "Result column not found: w");
  // Without rows nothing is aggregated, so nothing fails.
  const Table empty = table_of({"k", "v"}, "[]");
  Result<Table> grouped = group_aggregate(empty, group_by, results);
  ASSERT_TRUE(grouped);
  // The headings are built without checking the columns or aggregations, so even "w Mean" appears.
  EXPECT_EQ(grouped->columns, (std::vector<std::string>{"k", "v Sum", "w Mean", "v Mean"}));
  EXPECT_EQ(grouped->row_count, 0u);
}

TEST(PivotAggregate, OneResultNamesColumnsByPivotKey) {
  const Table table =
      table_of({"Region", "Year", "Price"},
               R"([["N", 2020, 1], ["S", 2021, 2], ["N", 2021, 3], ["N", 2020, 4]])");
  const std::vector<std::string> group_by = {"Region"};
  const std::vector<std::string> pivot = {"Year"};
  const ResultCol average{"Average", "Price", ""};
  Result<Table> pivoted = pivot_aggregate(table, group_by, pivot, std::span(&average, 1));
  ASSERT_TRUE(pivoted) << pivoted.error().message;
  // With a single result column the heading is the pivot key alone; with several, the result's
  // name follows it.
  EXPECT_EQ(pivoted->columns, (std::vector<std::string>{"Region", "2020", "2021"}));
  // S has no 2020 rows: 0, an unsigned integer, even for an average.
  EXPECT_EQ(rows_text(*pivoted), json_text(R"([["N",2.5,3.0],["S",0,2.0]])"));
}

TEST(PivotAggregate, SeveralPivotColumnsAndResults) {
  const Table table = table_of({"G", "Region", "Year", "Price"},
                               R"([["g", "North", 2020, 1], ["g", "North | 2020", "", 5],
                                   ["h", "a | b", "c", 1], ["h", "a", "b | c", 2]])");
  const std::vector<std::string> group_by = {"G"};
  const std::vector<std::string> pivot = {"Region", "Year"};
  const ResultCol results[] = {{"Sum", "Price", ""}, {"Count", "Price", ""}};
  Result<Table> pivoted = pivot_aggregate(table, group_by, pivot, results);
  ASSERT_TRUE(pivoted) << pivoted.error().message;
  // Joined keys merge: "a | b","c" and "a","b | c" are one key.
  EXPECT_EQ(pivoted->columns,
            (std::vector<std::string>{"G", "North | 2020 Price Sum", "North | 2020 Price Count",
                                      "North | 2020 |  Price Sum", "North | 2020 |  Price Count",
                                      "a | b | c Price Sum", "a | b | c Price Count"}));
  // Group g has no row under the merged key and h none under the first two, so those cells are 0.
  // In h the merged key collects both rows: 1 + 2 = 3.0 and a count of 2.
  EXPECT_EQ(rows_text(*pivoted), json_text(R"([["g",1.0,1,5.0,1,0,0],["h",0,0,0,0,3.0,2]])"));
}

TEST(PivotAggregate, Failures) {
  const Table table = table_of({"k", "p"}, R"([["a", 1]])");
  const std::vector<std::string> k = {"k"};
  const std::vector<std::string> x = {"x"};
  // The name is missing in both roles, and the group columns are looked up first.
  EXPECT_EQ(pivot_aggregate(table, x, x, {}).error().message, "Group column not found: x");
  EXPECT_EQ(pivot_aggregate(table, k, x, {}).error().message, "Pivot column not found: x");
  const ResultCol bad{"Total", "p", ""};
  const std::vector<std::string> p = {"p"};
  EXPECT_EQ(pivot_aggregate(table, k, p, std::span(&bad, 1)).error().message,
            "Unsupported aggregation: Total");
  // No result columns: the distinct groups only.
  Result<Table> groups = pivot_aggregate(table, k, p, {});
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->columns, (std::vector<std::string>{"k"}));
}

// A table of `rows` rows: g numbers the row, p cycles through `pivots` values.
Table pivot_table(std::uint64_t rows, std::uint64_t pivots) {
  ColumnBuilder groups(rows);
  ColumnBuilder keys(rows);
  for (std::uint64_t row = 0; row < rows; ++row) {
    groups.push(CellValue::uint(row));
    // With at least as many rows as pivots, each value from 0 to pivots - 1 occurs, first seen in
    // ascending order.
    keys.push(CellValue::uint(row % pivots));
  }
  Table table;
  table.row_count = rows;
  table.add_column("g", groups.finish());
  table.add_column("p", keys.finish());
  return table;
}

TEST(PivotAggregate, RefusesAResultBeyondMemory) {
  const std::vector<std::string> g = {"g"};
  const std::vector<std::string> p = {"p"};
  const ResultCol count{"Count", "g", ""};
  const std::string too_large =
      "Pivot result too large: too many groups and pivot values for this computer's memory";
  // 262,144 groups by 16,383 pivot keys: 4.3 billion cells (about 200 GB to build), in a result
  // narrow enough, refused before anything is built.
  EXPECT_EQ(pivot_aggregate(pivot_table(262144, 16383), g, p, std::span(&count, 1)).error().message,
            too_large);
  // The limit follows the memory budget: 300 groups by 300 keys take about 4.5 MB.
  const Table small = pivot_table(300, 300);
  {
    // The smaller budget ends with this block, so the same call after it succeeds.
    const ScopedMemoryBudget budget(std::size_t{4} << 20);
    EXPECT_EQ(pivot_aggregate(small, g, p, std::span(&count, 1)).error().message, too_large);
  }
  EXPECT_TRUE(pivot_aggregate(small, g, p, std::span(&count, 1)));
}

TEST(GroupAggregate, RefusesAResultBeyondMemory) {
  // 100,000 groups by 1,000 result columns: about 5 GB.
  const Table table = pivot_table(100000, 7);
  const std::vector<std::string> g = {"g"};
  // Each row has its own g, so 100,000 groups times 1,000 columns would make 100 million cells.
  const std::vector<ResultCol> many(1000, ResultCol{"Sum", "p", ""});
  const ScopedMemoryBudget budget(std::size_t{8} << 30);
  EXPECT_EQ(
      group_aggregate(table, g, many).error().message,
      "Group result too large: too many groups and result columns for this computer's memory");
}

// The group columns and one column per pivot key and result column: at most 16,384.
TEST(PivotAggregate, RefusesAResultWiderThanASheet) {
  // The roles are swapped: p gives just 11 groups, while g, distinct in each row, gives one pivot
  // key per row. The result is wide but short, so its width decides and not its memory.
  const std::vector<std::string> g = {"p"};
  const std::vector<std::string> p = {"g"};
  const ResultCol count{"Count", "g", ""};
  const ResultCol two[] = {count, {"Sum", "g", ""}};
  Result<Table> widest = pivot_aggregate(pivot_table(16383, 11), g, p, std::span(&count, 1));
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->column_count(), 16384u);
  const std::string too_wide =
      "Pivot result too wide: more than 16,384 columns (too many pivot values)";
  // One key more makes 1 + 16,384 = 16,385 columns.
  EXPECT_EQ(pivot_aggregate(pivot_table(16384, 11), g, p, std::span(&count, 1)).error().message,
            too_wide);
  // Result columns multiply the keys: 1 + 8192 × 2 = 16,385.
  EXPECT_EQ(pivot_aggregate(pivot_table(8192, 11), g, p, two).error().message, too_wide);
}

TEST(AddTotals, ColumnAndRow) {
  Table table = table_of({"R", "Y", "Sum", "Count"},
                         R"([["N", 2020, 1.25, 2], ["S", 2021, "x", 1], ["E", 2022, null, " 3"]])");
  // The first two columns are group columns, so the years, though numbers, stay out of the sums.
  add_totals(table, 2);
  EXPECT_EQ(table.columns, (std::vector<std::string>{"R", "Y", "Sum", "Count", "Total"}));
  // The row totals are 1.25 + 2, then 1 because "x" adds nothing, then 3 from the text " 3". In
  // the last row the second group column gets an empty text, and its Total is 3.25 + 1 + 3 = 7.25.
  EXPECT_EQ(rows_text(table),
            json_text(R"([["N",2020,1.25,2,3.25],["S",2021,"x",1,1.0],["E",2022,null," 3",3.0],
                          ["Total","",1.25,6.0,7.25]])"));
}

TEST(AddTotals, RoundedRowTotalsAreSummedAgain) {
  Table table = table_of({"k", "a", "b"}, R"([["x", 0.00004, 0.00001], ["y", 0.00004, 0]])");
  add_totals(table, 1);
  // Row totals 0.00005 → 0.0001 and 0.00004 → 0; the Total cell sums those: 0.0001, while the
  // column a sums to 0.00008 → 0.0001 and b to 0.00001 → 0.
  EXPECT_EQ(rows_text(table), json_text(R"([["x",0.00004,0.00001,0.0001],["y",0.00004,0,0.0],
                                            ["Total",0.0001,0.0,0.0001]])"));
}

TEST(AddTotals, NothingWithoutRows) {
  Table table = table_of({"k", "v"}, "[]");
  add_totals(table, 1);
  EXPECT_EQ(table.columns, (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(table.row_count, 0u);
}

}  // namespace
}  // namespace rend
