
#include "core/table.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "core/test_tables.h"

namespace rend {
namespace {

// A one-column table from a JSON list: strings become text cells, numbers keep their form.
Table column_table(const Json& cells, std::string name = "c") {
  Table table;
  table.row_count = cells.size();
  table.add_column(std::move(name), testing::column_from_json(cells));
  return table;
}

Json cells_json(const Table& table, std::size_t col_idx = 0) {
  Json out = Json::array();
  for (const CellValue& cell : table.column(col_idx).cells) out.push_back(cell_to_json(cell));
  return out;
}

TEST(InferDtype, Rules) {
  struct Case {
    const char* cells;
    Dtype want;
  };
  const Case cases[] = {
      {"[]", Dtype::kBool},
      {"[true, false]", Dtype::kBool},
      {"[true, null]", Dtype::kObject},
      {"[1, -2, 2.5]", Dtype::kFloat64},
      {"[null, \" \"]", Dtype::kObject},
      {"[\" 1 \", \" 2 \", \"3.5e2\", null]", Dtype::kFloat64},
      {"[\"1\", \"x\"]", Dtype::kObject},
      {"[\"2024-03-05\", \"05.03.2024\", \"03/05/2024\"]", Dtype::kDatetime},
      {"[\"2024-03-05\", \"2024-02-30\"]", Dtype::kObject},
      {"[\"nan\", \"inf\"]", Dtype::kFloat64},
      {"[1, \"2024-03-05\"]", Dtype::kObject},
      {"[\"2024-03-05\", 1]", Dtype::kObject},
      {"[\"2024-03-05\", \"1\"]", Dtype::kObject},
      {"[1, \"2\", \"\"]", Dtype::kFloat64},
      {"[1, true]", Dtype::kObject},
  };
  for (const Case& c : cases) {
    const Table table = column_table(Json::parse(c.cells));
    EXPECT_EQ(infer_dtype(table.column(0).cells), c.want) << c.cells;
  }
}

TEST(CoerceNumericColumn, ConvertsOnlyNumericColumns) {
  struct Case {
    const char* cells;
    bool coerced;
    const char* after;
  };
  const Case cases[] = {
      {R"([" 1 ", " 2 ", "3.5e2", null])", true, "[1.0, 2.0, 350.0, null]"},
      {R"(["1", "x"])", false, R"(["1", "x"])"},
      {R"(["nan", "NaN", "1e400"])", true, "[null, null, null]"},
      {R"(["007", "1e3", "+5", "-0", " "])", true, R"([7.0, 1000.0, 5.0, -0.0, " "])"},
      {R"([1, "2", null])", true, "[1, 2.0, null]"},
      {R"([true, false])", false, "[true, false]"},
      {R"([null, ""])", false, R"([null, ""])"},
  };
  for (const Case& c : cases) {
    Table table = column_table(Json::parse(c.cells));
    EXPECT_EQ(coerce_numeric_column(table, "c"), c.coerced) << c.cells;
    EXPECT_EQ(cells_json(table).dump(), Json::parse(c.after).dump()) << c.cells;
  }
  Table table = column_table(Json::parse(R"(["1"])"));
  EXPECT_FALSE(coerce_numeric_column(table, "missing"));
}

TEST(CoerceNumericColumn, LeavesSharedCopiesAlone) {
  Table original = column_table(Json::parse(R"(["1", "2"])"));
  Table copy = clone_table(original);
  ASSERT_TRUE(coerce_numeric_column(copy, "c"));
  EXPECT_EQ(cells_json(original).dump(), R"(["1","2"])");
  EXPECT_EQ(cells_json(copy).dump(), "[1.0,2.0]");
}

TEST(Columns, ProjectAndConstant) {
  Table table = column_table(Json::parse("[1, 2]"), "A");
  table.add_column("B", column_table(Json::parse(R"(["x", "y"])")).data[0]);
  const std::vector<std::string> names = {"B", "A", "B"};
  const Table projected = project_columns(table, names);
  EXPECT_EQ(projected.columns, names);
  EXPECT_EQ(projected.row_count, 2u);
  EXPECT_EQ(cells_json(projected, 2).dump(), R"(["x","y"])");

  add_constant_column(table, "A", "7");
  EXPECT_EQ(cells_json(table, 0).dump(), R"(["7","7"])");
  add_constant_column(table, "C", "k");
  EXPECT_EQ(table.columns, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(cells_json(table, 2).dump(), R"(["k","k"])");
}

}  // namespace
}  // namespace rend
