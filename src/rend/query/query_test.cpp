/*
 * Runs whole queries over the sales table, from request JSON through read_group_settings to
 * run_query, and checks what depends on the order of the steps. One test follows a query through
 * to its totals; the other expects the error of the step that fails first.
 */
#include "query/query.h"

#include <gtest/gtest.h>

#include "processor/fields.h"
#include "query/test_support.h"

namespace rend {
namespace {

using testing::json_text;
using testing::rows_text;
using testing::table_of;

TEST(RunQuery, StepsInOrder) {
  // WHERE drops E, GROUP BY sums per region (N 17, S 6, W 9), HAVING keeps those over 6, ORDER BY
  // puts them in ascending order of the sum, totals last.
  const GroupSettings settings = read_group_settings(Json::parse(R"({
      "conditions": [{"column": "Region", "op": "!=", "value": "E"}],
      "group_by": ["Region"],
      "result_cols": [{"agg": "Sum", "column": "Sales"}, {"agg": "Count", "column": "Sales"}],
      "having": [{"column": "Sales Sum", "op": ">", "value": "6"}],
      "order_by": [{"column": "Sales Sum"}]})"));
  Result<Table> result = run_query(testing::sales_table(), settings);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->columns,
            (std::vector<std::string>{"Region", "Sales Sum", "Sales Count", "Total"}));
  // S is dropped because its sum is exactly 6, and it is missing from the totals as well: 9 + 17 =
  // 26. The Total column adds sum and count, 9 + 2 = 11.
  EXPECT_EQ(rows_text(*result),
            json_text(R"([["W",9.0,2,11.0],["N",17.0,2,19.0],["Total",26.0,4.0,30.0]])"));
}

TEST(RunQuery, ErrorsFollowTheStepOrder) {
  struct Case {
    const char* settings;
    const char* message;
  };
  // The first and third queries hold a second fault in a later step that must stay unreported. In
  // the last, Year is a column of the input but no longer of the grouped table.
  const Case cases[] = {
      {R"({"conditions": [{"column": "x"}], "group_by": ["y"]})", "Condition column not found: x"},
      {R"({"group_by": ["Region"], "pivot_columns": ["p"]})", "Pivot column not found: p"},
      {R"({"group_by": ["Region"], "result_cols": [{"agg": "Sum", "column": "Sales"}],
           "having": [{"column": "Sales"}], "order_by": [{"column": "z"}]})",
       "Having failed: Condition column not found: Sales"},
      {R"({"having": [{"column": "q"}]})", "Having failed: Condition column not found: q"},
      {R"({"group_by": ["Region"], "order_by": [{"column": "Year"}]})",
       "Order column not found: Year"},
  };
  for (const Case& c : cases) {
    Result<Table> result =
        run_query(testing::sales_table(), read_group_settings(Json::parse(c.settings)));
    ASSERT_FALSE(result) << c.settings;
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace rend
