/*
 * Tests the "math" operator from the inside out: the bare expression grammar, the limit on
 * nesting, the rewriting of shorthand with its rounding, and finally whole columns. The first two
 * call eval_math_expr and so see raw results, including failures, NaN and infinity. The later ones
 * go through apply_math and math_cells, where such outcomes turn back into the input value.
 */
#include "filters/math_eval.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/test_tables.h"

namespace rend {
namespace {

TEST(MathEval, Grammar) {
  struct Case {
    const char* text;
    double data;
    std::optional<double> want;
  };
  // An empty expected value means that the text does not parse or that its evaluation fails. The
  // data field matters only where the text names `data`.
  const Case cases[] = {
      {"2*3**2", 0, 36},  // equal precedence, left to right
      {"2**3**2", 0, 64},
      {"-2**2", 0, 4},  // unary minus binds to the factor
      {"1+2*3", 0, 7},
      {"10-2-3", 0, 5},
      {"2 3", 0, 2},         // trailing text ignored
      {"(data+1", 4, 5},     // missing ")" accepted
      {"data * * 2", 3, 9},  // ** with a space inside
      {"data / / 2", 7, 3},
      {"-7 % 2", 0, -1},
      {"-7 // 2", 0, -4},
      {"data/0", 1, std::nullopt},
      {"data//0", 1, std::nullopt},
      {"Sqrt(data)", 16, 4},
      {"ROUND(data, 1)", 2.26, 2.3},
      {"round(1234, -2)", 0, 1200},
      {"round(2.5)", 0, 3},
      {"round(-2.5)", 0, -3},
      {"log(data)+1", 7, std::log(7.0) + 1},
      {"abs(-3)", 0, 3},
      {"x+1", 0, std::nullopt},     // a name other than data needs a call
      {"DATA*2", 3, std::nullopt},  // data is lower case only
      {"foo(1)", 0, std::nullopt},
      {"sqrt(1, 2)", 0, std::nullopt},
      {"1.2.3", 0, std::nullopt},
      {".", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"2e", 0, std::nullopt},
      {"1e3", 0, 1000},
      {".5+data", 1, 1.5},
      {"+ + 4", 0, 4},
      {"\t1", 0, std::nullopt},  // only the space character is skipped
  };
  for (const Case& c : cases) {
    const auto got = eval_math_expr(c.text, c.data);
    // This has to stop the test on a mismatch, because the comparison below dereferences the
    // expected value whenever a result exists.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
  }
  // Remainder by zero and overflow count as successful evaluations with a NaN or infinite result,
  // unlike "/" and "//" by zero, which return nothing.
  EXPECT_TRUE(std::isnan(*eval_math_expr("5 % 0", 0)));
  EXPECT_TRUE(std::isinf(*eval_math_expr("10**400", 0)));
}

TEST(MathEval, DeepNestingFailsInsteadOfOverflowing) {
  // Parentheses and unary signs recurse along different paths in the parser, so each needs its own
  // check against the depth limit.
  EXPECT_FALSE(eval_math_expr(std::string(10000, '('), 1));
  EXPECT_FALSE(eval_math_expr(std::string(10000, '-') + "1", 1));
  std::string long_sum = "1";
  // Each "+1" is consumed by a loop and added at once, so neither the recursion nor the value
  // stack grows with the length.
  for (int term = 0; term < 100000; ++term) long_sum += "+1";
  EXPECT_EQ(eval_math_expr(long_sum, 0), 100001);  // long but flat: fine
}

TEST(ApplyMath, RewritesAndRounds) {
  struct Case {
    const char* typed;
    const char* rewritten;
    double data;
    double want;
  };
  // Checking the rewritten text as well shows why a value is unchanged: "x+1" gives 7 because
  // "x+1(data)" does not parse. In "round(data" the cell value also serves as the digit count:
  // 1.23456 truncates to 1 place and gives 1.2.
  const Case cases[] = {
      {"*2", "data*2", 7, 14},
      {"/4", "data/4", 7, 1.75},
      {"+3", "data+3", 7, 10},
      {"-5", "data-5", 7, 2},
      {"mod 2", "data%2", 7, 1},
      {"MOD 2", "data%2", 7, 1},
      {"div 2", "data//2", 7, 3},
      {"// 2", "data//2", 7, 3},
      {"//2", "data//2", 7, 3},
      {"^2", "data**2", 7, 49},
      {"round", "round(data,0)", 7.6, 8},
      {"round 2", "round(data,2)", 7.256, 7.26},
      {"round(2)", "round(data,2)", 7.256, 7.26},
      {"round(data", "round(data,data)", 1.23456, 1.2},
      {"sqrt", "sqrt(data)", 7, 2.6458},
      {"SQRT", "sqrt(data)", 7, 2.6458},
      {"sqrt()", "sqrt(data)", 7, 2.6458},
      {"log(data)+1", "log(data)+1", 7, 2.9459},
      {"2*data", "2*data", 7, 14},
      {"data+1", "data+1(data)", 7, 8},
      {"DATA*2", "data*2(data)", 7, 14},
      {"*DATA", "data*DATA", 7, 7},
      {"x+1", "x+1(data)", 7, 7},
      {"mod2", "mod2(data)", 7, 7},
      {"%2", "%2", 7, 7},
      {"mod 0", "data%0", 7, 7},
      {"/0", "data/0", 7, 7},
      {"*1", "data*1", 1.0 / 3, 0.3333},
      {"", "", 7, 7},
      {"  *2  ", "data*2", -7, -14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_math_expr(c.typed), c.rewritten) << c.typed;
    EXPECT_DOUBLE_EQ(apply_math(c.typed, c.data), c.want) << c.typed;
  }
  EXPECT_TRUE(std::isnan(apply_math("*2", std::nan(""))));
}

// Puts one cell of each interesting kind into a column, so the joined output shows which are
// computed and which pass through.
TEST(MathCells, KindsOfCells) {
  ColumnBuilder builder;
  builder.push_text(" 12 ");
  builder.push_text("abc");
  builder.push(CellValue::null());
  builder.push_text("inf");
  builder.push(CellValue::uint(3));
  builder.push(CellValue::boolean(true));
  builder.push_text("nan");
  Table table;
  // Must equal the number of cells pushed above.
  table.row_count = 7;
  table.add_column("c", builder.finish());
  const ColumnPtr plus = math_cells(table.column(0), "+1");
  std::string got;
  for (const CellValue& cell : plus->cells) got += cell_to_json(cell).dump() + " ";
  // The ".0" shows that computed cells are reals even when the source was the integer 3 or the
  // text " 12 ". The texts "inf" and "nan", the null and the boolean keep their original form.
  EXPECT_EQ(got, R"(13.0 "abc" null "inf" 4.0 true "nan" )");
  // Division by zero fails for each row, so this checks the fallback to the cell's own number.
  const ColumnPtr failing = math_cells(table.column(0), "/0");
  EXPECT_EQ(cell_to_json(failing->cells[0]).dump(), "12.0");  // numeric text becomes a number
}

}  // namespace
}  // namespace rend
