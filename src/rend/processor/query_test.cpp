/*
 * Checks that apply_sql_builder queries the working table and puts the result in the current one,
 * leaving the current table alone on error.
 */
#include <gtest/gtest.h>

#include "processor/handlers.h"
#include "query/test_support.h"

namespace rend {
namespace {

using testing::json_text;
using testing::rows_text;
using testing::table_of;

TEST(HandleApplySqlBuilder, StartsFromWorkingAndKeepsCurrentOnFailure) {
  std::optional<MasterState> state = new_master_state(testing::sales_table());
  // "shown" exists only in the current table, so the refusal below proves that columns are looked
  // up in the working table.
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
  // The five grouped rows went to the current table only; the seven source rows stay for the next
  // query.
  EXPECT_EQ(state->working_table.row_count, 7u);
}

}  // namespace
}  // namespace rend
