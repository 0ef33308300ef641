#include <gtest/gtest.h>

#include "query/group.h"
#include "query/test_support.h"
#include "query/where.h"

namespace rend {
namespace {

using testing::column_of;
using testing::json_text;
using testing::rows_text;
using testing::table_of;

struct ConditionCase {
  const char* op;
  const char* value;
  const char* cells;  // one column
  const char* kept;   // the cells that pass
};

class ConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTest, KeepsTheCellsThatPass) {
  const ConditionCase& c = GetParam();
  const Table table = column_of(c.cells);
  const Condition condition{"c", c.op, c.value, false};
  Result<Table> kept = apply_where(table, std::span(&condition, 1));
  ASSERT_TRUE(kept) << kept.error().message;
  Json expected = Json::array();
  for (const Json& cell : Json::parse(c.kept)) expected.push_back(Json::array({cell}));
  EXPECT_EQ(rows_text(*kept), expected.dump()) << c.op << " " << c.value;
  // One cell at a time gives the same answers.
  Json one_by_one = Json::array();
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    if (eval_condition(table.cell(row_idx, 0), condition)) {
      one_by_one.push_back(Json::array({cell_to_json(table.cell(row_idx, 0))}));
    }
  }
  EXPECT_EQ(one_by_one.dump(), expected.dump());
}

INSTANTIATE_TEST_SUITE_P(
    Operators, ConditionTest,
    ::testing::Values(
        // Numbers compare by value; texts are trimmed for the number parse only.
        ConditionCase{"=", "10", R"([10, 10.0, "10", "1e1", " 10 ", "010x", 11, null])",
                      R"([10, 10.0, "10", "1e1", " 10 "])"},
        ConditionCase{"=", " 10 ", R"([10, "10", 9])", R"([10, "10"])"},
        ConditionCase{"=", "abc", R"(["abc", "ABC", " abc", "abcd"])", R"(["abc"])"},
        ConditionCase{"=", "", R"([null, "", " ", 0])", R"([null, ""])"},
        ConditionCase{"=", "true", R"([true, false, "true"])", R"([true, "true"])"},
        // A "nan" text equals the operand nan by its text, though not by its number.
        ConditionCase{"=", "nan", R"(["nan", "NaN", 1])", R"(["nan"])"},
        ConditionCase{"!=", "5", R"([5, "5.0", "nan", 6, null, "x"])", R"(["nan", 6, null, "x"])"},
        ConditionCase{">", "5", R"([6, "10", 5, 4, null, "", "abc", "nan"])",
                      R"([6, "10", "abc"])"},
        ConditionCase{"<", "5", R"([6, 4, -3, null, "", "abc", "nan"])", R"([4, -3, null, ""])"},
        ConditionCase{">=", "5", R"([5, 4, "5", 18446744073709551615])",
                      R"([5, "5", 18446744073709551615])"},
        ConditionCase{"<=", "b", R"(["a", "b", "c", "B", 1])", R"(["a", "b", "B", 1])"},
        // An operand with white space inside the value is trimmed first; its text is numeric.
        ConditionCase{">", "\t2\u00a0", R"([1, 3])", R"([3])"},
        ConditionCase{"IN", "a, 'b', \"c\"", R"(["a", "b", "c", "'b'", "d"])",
                      R"(["a", "b", "c"])"},
        ConditionCase{"IN", "1, 2", R"([2.0, "02", 3, "1"])", R"([2.0, "02", "1"])"},
        // Spaces inside quotes stay, so such an item compares as text only.
        ConditionCase{"IN", "' 2', x", R"([2, " 2", "x"])", R"([" 2", "x"])"},
        // Numbers equal as numbers (-0 and 0 too); "nan" only as text; a number cell's text is
        // compared with the items that are not numbers.
        ConditionCase{"IN", "-0, 1e0, nan, 2x", R"([0.0, -0.0, 1, "1.0", "nan", "NaN", "2x", 2])",
                      R"([0.0, -0.0, 1, "1.0", "nan", "2x"])"},
        ConditionCase{"NOT IN", "1e0, x", R"([1, "1", 1.5, "X", "x", null])",
                      R"([1.5, "X", null])"},
        ConditionCase{"IN", "", R"(["", null, "a"])", R"([])"},
        ConditionCase{"IN", " , ,", R"(["", null])", R"([])"},
        ConditionCase{"NOT IN", "", R"(["", null, "a"])", R"(["", null, "a"])"},
        ConditionCase{"NOT IN", "a,b", R"(["a", "c", null])", R"(["c", null])"},
        ConditionCase{"LIKE", "AB", R"(["xaby", "ABC", "a b", 1])", R"(["xaby", "ABC"])"},
        ConditionCase{"LIKE", "%", R"(["100%", "abc"])", R"(["100%"])"},
        ConditionCase{"LIKE", "", R"(["x", null])", R"(["x", null])"},
        ConditionCase{"LIKE", "ΣΟΦ", R"(["σοφός", "ΣΟΦΌΣ"])", R"(["σοφός", "ΣΟΦΌΣ"])"},
        // The final capital sigma lowers to the final small sigma.
        ConditionCase{"LIKE", "ς", R"(["ΟΔΟΣ", "ΟΔΟΣΑ"])", R"(["ΟΔΟΣ"])"},
        ConditionCase{"LIKE", "2.5", R"([2.5, 12.50, "x2.5"])", R"([2.5, 12.5, "x2.5"])"},
        ConditionCase{"NOT LIKE", "", R"(["x", null])", R"([])"},
        ConditionCase{"NOT LIKE", "a", R"(["A", "b"])", R"(["b"])"},
        ConditionCase{"IS EMPTY", "ignored", R"([null, "", " \t", "x", 0, false])",
                      R"([null, "", " \t"])"},
        ConditionCase{"IS NOT EMPTY", "", R"([null, "", " ", "x", 0])", R"(["x", 0])"},
        ConditionCase{"like", "a", R"(["a"])", R"([])"},
        ConditionCase{"==", "a", R"(["a"])", R"([])"}));

TEST(CompareValueText, NumbersThenTexts) {
  struct Case {
    const char* cell;
    const char* text;
    Comparison expected;
  };
  const Case cases[] = {
      {"9", "10", Comparison::kLess},           {"\"9\"", "10", Comparison::kLess},
      {"\" 9 \"", "10", Comparison::kLess},  // the cell's text is trimmed before parsing
      {"9", " 10", Comparison::kGreater},    // the operand is not: "9" > " 10" by bytes
      {"10", "1a", Comparison::kLess},          {"null", "", Comparison::kEqual},
      {"null", "0", Comparison::kLess},         {"true", "true", Comparison::kEqual},
      {"\"nan\"", "1", Comparison::kUndefined}, {"1", "NaN", Comparison::kUndefined},
      {"\"é\"", "z", Comparison::kGreater},  // bytes unsigned
      {"\"ab\"", "abc", Comparison::kLess},     {"[1,\"x\"]", "[1,\"x\"]", Comparison::kEqual},
  };
  for (const Case& c : cases) {
    const Table table = column_of(std::string("[") + c.cell + "]");
    EXPECT_EQ(compare_value_text(table.cell(0, 0), c.text), c.expected)
        << c.cell << " vs " << c.text;
  }
}

TEST(ConditionValues, SplitsTrimsAndStripsQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a, 'b', \"c\"", {"a", "b", "c"}},
      {"", {}},
      {",, ,", {}},
      {"''", {}},
      {"\"'x'\"", {"'x'"}},        // apostrophes inside double quotes stay
      {"'\"x\"'", {"x"}},          // double quotes inside apostrophes go as well
      {"' a ', b", {" a ", "b"}},  // no second trim
      {"''a'''", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(condition_values(c.text), c.expected) << c.text;
}

TEST(ApplyWhere, FoldsLeftToRightWithoutPrecedence) {
  // (A or B) and C: A = "x is 1", B = "y is 1", C = "z is 1".
  const Table table = table_of({"x", "y", "z"}, R"([[1,0,1],[0,1,1],[1,1,0],[0,0,1],[1,0,0]])");
  const Condition conditions[] = {
      {"x", "=", "1", true},  // the first join is never read
      {"y", "=", "1", true},
      {"z", "=", "1", false},
  };
  Result<Table> kept = apply_where(table, conditions);
  ASSERT_TRUE(kept);
  EXPECT_EQ(rows_text(*kept), json_text("[[1,0,1],[0,1,1]]"));
}

TEST(ApplyWhere, ResolvesEveryColumnBeforeTesting) {
  const Table table = table_of({"A", "a"}, R"([[1, 2]])");
  const Condition conditions[] = {{"a", "=", "2", false}, {"B", "=", "1", false}};
  Result<Table> kept = apply_where(table, conditions);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().message, "Condition column not found: B");
  const Condition unnamed;
  EXPECT_EQ(apply_where(table, std::span(&unnamed, 1)).error().message,
            "Condition column not found: ");
}

TEST(ColumnIndexes, FirstOfRepeatedNamesAndRoleInMessage) {
  Table table = table_of({"A", "B"}, "[[1, 2]]");
  table.columns[1] = "A";
  const std::vector<std::string> names = {"A", "A"};
  EXPECT_EQ(*column_indexes(table, names, kGroupRole), (std::vector<std::size_t>{0, 0}));
  const std::vector<std::string> missing = {"A", "x", "y"};
  EXPECT_EQ(column_indexes(table, missing, kPivotRole).error().message,
            "Pivot column not found: x");
}

// A pivot by year: Region, then the columns of the results.
TEST(ApplyHaving, PivotedSumsTheResultsColumns) {
  const Table one_result =
      table_of({"Region", "2020", "2021"}, R"([["N", 1.00004, 2], ["S", 5, "1"], ["E", null, 0]])");
  const ResultCol sales{"Sum", "Sales", ""};
  const Condition over{"Sales Sum", ">", "3", false};
  Result<Table> kept = apply_having(one_result, std::span(&over, 1), std::span(&sales, 1), true, 1);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(rows_text(*kept), json_text(R"([["S",5,"1"]])"));

  // Rounded to 4 decimals before the test: 1.00004 + 2 is 3.0000.
  const Condition equal{"Sales Sum", "=", "3", false};
  kept = apply_having(one_result, std::span(&equal, 1), std::span(&sales, 1), true, 1);
  EXPECT_EQ(rows_text(*kept), json_text(R"([["N",1.00004,2]])"));

  // A column's own name reaches that column only.
  const Condition direct{"2021", "=", "1", false};
  kept = apply_having(one_result, std::span(&direct, 1), std::span(&sales, 1), true, 1);
  EXPECT_EQ(rows_text(*kept), json_text(R"([["S",5,"1"]])"));
}

TEST(ApplyHaving, SeveralResultsMatchByNameEnding) {
  const Table table =
      table_of({"R", "a Sales Sum", "a Sales Count", "b Sales Sum", "b Sales Count"},
               R"([["N", 10, 1, 20, 2], ["S", 1, 5, 1, 5]])");
  const ResultCol results[] = {{"Sum", "Sales", ""}, {"Count", "Sales", ""}};
  const Condition count{"Sales Count", ">=", "10", false};
  Result<Table> kept = apply_having(table, std::span(&count, 1), results, true, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(rows_text(*kept), json_text(R"([["S",1,5,1,5]])"));

  // A result named "Sum" also reaches the columns of "Sales Sum", which end the same way.
  const ResultCol also[] = {{"Sum", "Sales", ""}, {"Sum", "x", "Sum"}};
  const Condition sum{"Sum", ">", "25", false};
  kept = apply_having(table, std::span(&sum, 1), also, true, 1);
  EXPECT_EQ(rows_text(*kept), json_text(R"([["N",10,1,20,2]])"));
}

TEST(ApplyHaving, WithoutGroupsTheOnlyResultSumsTheWholeRow) {
  const Table table = table_of({"a", "b"}, R"([[1, 2], ["x", 1], [10, "y"]])");
  const ResultCol result{"Sum", "a", "S"};
  const Condition condition{"S", ">", "2.5", false};
  Result<Table> kept =
      apply_having(table, std::span(&condition, 1), std::span(&result, 1), true, 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(rows_text(*kept), json_text(R"([[1,2],[10,"y"]])"));
}

TEST(ApplyHaving, UnresolvedNamesFail) {
  const Table table = table_of({"R", "x"}, R"([["N", 1]])");
  const ResultCol results[] = {{"Sum", "Sales", ""}, {"Count", "Sales", ""}};
  for (const char* name : {"Nope", "Sales Count"}) {  // the second has no column ending so
    const Condition condition{name, "=", "1", false};
    Result<Table> kept = apply_having(table, std::span(&condition, 1), results, true, 1);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message, std::string("Condition column not found: ") + name);
  }
  // Not pivoted: only real columns count.
  const Condition result_name{"Sales Sum", "=", "1", false};
  EXPECT_EQ(apply_having(table, std::span(&result_name, 1), results, false, 1).error().message,
            "Condition column not found: Sales Sum");
}

}  // namespace
}  // namespace rend
