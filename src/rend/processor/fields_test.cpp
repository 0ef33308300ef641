/*
 * Feeds small JSON texts to the lenient readers and checks what comes out when members are absent,
 * of the wrong kind or oddly spelled. The query tests go through read_group_settings, first with
 * whole keys unusable, then with single list items unusable. No state is shared, so the tests can
 * run in any order.
 */
#include "processor/fields.h"

#include <gtest/gtest.h>

#include "query/group.h"

namespace rend {
namespace {

TEST(Lists, StringItems) {
  // Empty text is still text and stays, while the nested list is skipped whole rather than
  // flattened.
  EXPECT_EQ(string_items(Json::parse(R"(["a", 1, null, "", ["b"], "c"])")),
            (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(string_items(Json::parse(R"("a")")).empty());
  EXPECT_TRUE(string_items(Json::parse(R"({"a": "b"})")).empty());
}

TEST(ReadGroupSettings, MistypedKeysGiveEmptyLists) {
  // The last two inputs are not objects at all, so no key can be found in them. In the second,
  // "pivot_columns" is a proper list but holds no text item, which also ends empty.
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
  // The item 7 is not an object, yet it keeps its place in the list with every default, so later
  // items do not shift.
  EXPECT_EQ(result_col_name(settings.result_cols[1]), " ");
  EXPECT_EQ(settings.result_cols[2].agg, "");
  ASSERT_EQ(settings.conditions.size(), 3u);
  EXPECT_EQ(settings.conditions[0].value, " 3 ");
  EXPECT_TRUE(settings.conditions[0].join_or);
  // 5 is not text, so the operator falls back to "=" just as an absent one does.
  EXPECT_EQ(settings.conditions[1].op, "=");
  // Only the exact text "OR" sets join_or; lower case leaves it false.
  EXPECT_FALSE(settings.conditions[1].join_or);
  EXPECT_EQ(settings.conditions[2].column, "");
  EXPECT_EQ(settings.conditions[2].op, "=");
  ASSERT_EQ(settings.having.size(), 1u);
  EXPECT_EQ(settings.having[0].column, "h");
  ASSERT_EQ(settings.order_by.size(), 4u);
  EXPECT_TRUE(settings.order_by[0].descending);
  EXPECT_FALSE(settings.order_by[1].descending);
  // The trailing space in "DESC " already defeats the match: the text is neither trimmed nor
  // case-folded.
  EXPECT_FALSE(settings.order_by[2].descending);
  EXPECT_EQ(settings.order_by[3].column, "");
}

TEST(ReadFilterItem, Defaults) {
  const FilterItem all_defaults = read_filter_item(Json::parse("5"));
  EXPECT_EQ(all_defaults.sort, "None");
  EXPECT_EQ(all_defaults.name, "");
  const FilterItem mixed =
      read_filter_item(Json::parse(R"({"column": 3, "name": "is in", "sort": "", "value": null})"));
  EXPECT_EQ(mixed.column, "");
  EXPECT_EQ(mixed.name, "is in");
  // An empty text that is present wins over the default "None".
  EXPECT_EQ(mixed.sort, "");
  EXPECT_EQ(mixed.value, "");
}

}  // namespace
}  // namespace rend
