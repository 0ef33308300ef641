#include "query/query.h"

#include <gtest/gtest.h>

#include "processor/entry.h"
#include "query/test_support.h"

namespace rend {
namespace {

using testing::json_text;
using testing::rows_text;
using testing::table_of;

TEST(ReadGroupSettings, MistypedKeysGiveEmptyLists) {
  for (const char* text : {R"({})", R"({"group_by": "a", "result_cols": {"agg": "Sum"},
                               "conditions": null, "having": 5, "order_by": "x",
                               "pivot_columns": [1, null, true]})",
                           R"([])", R"("group_by")"}) {
    const GroupSettings settings = read_group_settings(Json::parse(text));
    EXPECT_TRUE(settings.group_by.empty() && settings.result_cols.empty() &&
                settings.conditions.empty() && settings.having.empty() &&
                settings.order_by.empty() && settings.pivot_columns.empty())
        << text;
  }
}

TEST(ReadGroupSettings, ItemsTakeTheirDefaults) {
  const GroupSettings settings = read_group_settings(Json::parse(R"({
      "group_by": ["a", 3, "b"],
      "pivot_columns": ["p"],
      "result_cols": [{"agg": "Sum", "column": "v", "name": " n ", "id": 4}, 7, {"agg": 1}],
      "conditions": [{"column": "a", "op": ">", "value": " 3 ", "join": "OR"},
                     {"op": 5, "join": "or"}, "x"],
      "having": [{"column": "h", "join": "AND"}],
      "order_by": [{"column": "a", "direction": "DESC"}, {"column": "b", "direction": "desc"},
                   {"direction": "DESC "}, null]})"));
  EXPECT_EQ(settings.group_by, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(settings.pivot_columns, (std::vector<std::string>{"p"}));
  ASSERT_EQ(settings.result_cols.size(), 3u);
  EXPECT_EQ(result_col_name(settings.result_cols[0]), " n ");
  EXPECT_EQ(settings.result_cols[0].agg, "Sum");
  EXPECT_EQ(result_col_name(settings.result_cols[1]), " ");
  EXPECT_EQ(settings.result_cols[2].agg, "");
  ASSERT_EQ(settings.conditions.size(), 3u);
  EXPECT_EQ(settings.conditions[0].value, " 3 ");
  EXPECT_TRUE(settings.conditions[0].join_or);
  EXPECT_EQ(settings.conditions[1].op, "=");
  EXPECT_FALSE(settings.conditions[1].join_or);
  EXPECT_EQ(settings.conditions[2].column, "");
  EXPECT_EQ(settings.conditions[2].op, "=");
  ASSERT_EQ(settings.having.size(), 1u);
  EXPECT_EQ(settings.having[0].column, "h");
  ASSERT_EQ(settings.order_by.size(), 4u);
  EXPECT_TRUE(settings.order_by[0].descending);
  EXPECT_FALSE(settings.order_by[1].descending);
  EXPECT_FALSE(settings.order_by[2].descending);
  EXPECT_EQ(settings.order_by[3].column, "");
}

TEST(Lists, SplitList) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a, b,,c", {"a", "b", "", "c"}},
      {"", {""}},
      {"  x  ", {"x"}},
      {"a,  ", {"a", ""}},
      {",", {"", ""}},
      {"\u00a0a\u2003,b", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_list(c.text, ','), c.expected) << c.text;
}

TEST(Lists, StringItems) {
  EXPECT_EQ(string_items(Json::parse(R"(["a", 1, null, "", ["b"], "c"])")),
            (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(string_items(Json::parse(R"("a")")).empty());
  EXPECT_TRUE(string_items(Json::parse(R"({"a": "b"})")).empty());
}

Table sales() {
  return table_of(
      {"Region", "Year", "Sales"},
      R"([["N", 2020, 10], ["S", 2020, 5], ["N", 2021, 7], ["S", 2021, 1], ["E", 2020, 2],
                      ["W", 2021, 8], ["W", 2020, 1]])");
}

TEST(RunQuery, StepsInOrder) {
  // WHERE drops E, GROUP BY sums per region (N 17, S 6, W 9), HAVING keeps those over 6, ORDER BY
  // puts them in ascending order of the sum, totals last.
  const GroupSettings settings = read_group_settings(Json::parse(R"({
      "conditions": [{"column": "Region", "op": "!=", "value": "E"}],
      "group_by": ["Region"],
      "result_cols": [{"agg": "Sum", "column": "Sales"}, {"agg": "Count", "column": "Sales"}],
      "having": [{"column": "Sales Sum", "op": ">", "value": "6"}],
      "order_by": [{"column": "Sales Sum"}]})"));
  Result<Table> result = run_query(sales(), settings);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->columns,
            (std::vector<std::string>{"Region", "Sales Sum", "Sales Count", "Total"}));
  EXPECT_EQ(rows_text(*result),
            json_text(R"([["W",9.0,2,11.0],["N",17.0,2,19.0],["Total",26.0,4.0,30.0]])"));
}

TEST(RunQuery, ErrorsFollowTheStepOrder) {
  struct Case {
    const char* settings;
    const char* message;
  };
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
    Result<Table> result = run_query(sales(), read_group_settings(Json::parse(c.settings)));
    ASSERT_FALSE(result) << c.settings;
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(HandleApplySqlBuilder, StartsFromWorkingAndKeepsCurrentOnFailure) {
  std::optional<MasterState> state = new_master_state(sales());
  state->current_table = table_of({"shown"}, "[[1]]");
  Reply failed = handle_apply_sql_builder(
      state, Json::parse(R"({"apply_sql_builder": true, "order_by": [{"column": "shown"}]})"));
  EXPECT_EQ(failed.message(), "Order column not found: shown");
  EXPECT_EQ(state->current_table.columns, (std::vector<std::string>{"shown"}));

  Reply ok = handle_apply_sql_builder(
      state, Json::parse(R"({"apply_sql_builder": true, "group_by": ["Region"]})"));
  ASSERT_FALSE(ok.is_error());
  EXPECT_EQ(rows_text(state->current_table),
            json_text(R"([["N",0.0],["S",0.0],["E",0.0],["W",0.0],["Total",0.0]])"));
  EXPECT_EQ(state->working_table.row_count, 7u);
}

}  // namespace
}  // namespace rend
