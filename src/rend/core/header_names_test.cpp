/*
 * Tables of cases for naming columns from cells and for making repeated names unique. The first
 * test parses each JSON array into a column, because header_names takes typed cells and not
 * strings; the second passes name lists straight to unique_headers.
 */
#include "core/header_names.h"

#include <gtest/gtest.h>

#include "core/test_tables.h"

namespace rend {
namespace {

TEST(HeaderNames, BlankTextsTakeThePrefixAndPosition) {
  struct Case {
    const char* cells;
    std::size_t first_number;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {R"(["", "x", " "])", 1, {"Column1", "x", "Column3"}},
      {R"([null, 2, 1.5, true])", 0, {"Column0", "2", "1.5", "true"}},
      {R"(["\u00a0", " a "])", 1, {"Column1", " a "}},  // Unicode space is blank; text untrimmed
      {"[]", 1, {}},
  };
  for (const Case& c : cases) {
    const ColumnPtr column = testing::column_from_json(Json::parse(c.cells));
    EXPECT_EQ(header_names(column->cells, "Column", c.first_number), c.names) << c.cells;
  }
}

TEST(UniqueHeaders, GeneratedNamesNeverRepeatAName) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> unique;
  };
  // The order of the input matters: in a_1, a, a, a_1 the second a finds a_1 taken and becomes
  // a_2, then the repeated a_1 starts its own counter and becomes a_1_1.
  const Case cases[] = {
      {{"a", "a", "b", "a"}, {"a", "a_1", "b", "a_2"}},
      {{"A", "A_1", "A"}, {"A", "A_1", "A_2"}},
      {{"A", "A", "A_1"}, {"A", "A_2", "A_1"}},
      {{"x", "y"}, {"x", "y"}},
      {{"", ""}, {"", "_1"}},
      {{"a_1", "a", "a", "a_1"}, {"a_1", "a", "a_2", "a_1_1"}},
      {{"", "", "_1"}, {"", "_2", "_1"}},
      {{"x", "X"}, {"x", "X"}},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_headers(c.names), c.unique);
}

}  // namespace
}  // namespace rend
