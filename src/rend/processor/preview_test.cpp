/*
 * Checks preview JSON for repeated column names, for a table just long enough to be shortened, and
 * for one without rows.
 */
#include "processor/preview.h"

#include <gtest/gtest.h>

#include "core/test_tables.h"

namespace rend {
namespace {

TEST(Preview, RowObjectsAndSeparators) {
  const Table twice =
      testing::table_from_rows({"A", "A"}, Json::parse(R"([[1, "x"], [2, "y"]])"));
  EXPECT_EQ(table_preview(twice), R"({"columns":["A","A"],"rows":[{"A":"x"},{"A":"y"}]})");

  Json many = Json::array();
  for (int value = 1; value <= 21; ++value) many.push_back(Json::array({value}));
  const std::string preview = table_preview(testing::table_from_rows({"n"}, many));
  const Json parsed = Json::parse(preview);
  // 21 rows exceed the limit of 20: 10 first, 3 separators, 10 last. Only value 11 is dropped, so
  // index 13 holds 12.
  ASSERT_EQ(parsed["rows"].size(), 23u);
  EXPECT_EQ(parsed["rows"][9]["n"], 10);
  EXPECT_EQ(parsed["rows"][10]["n"], "...");
  EXPECT_EQ(parsed["rows"][13]["n"], 12);
  EXPECT_EQ(table_preview(Table{{"a"}, {std::make_shared<Column>()}, 0}),
            R"({"columns":["a"],"rows":[]})");
}

}  // namespace
}  // namespace rend
