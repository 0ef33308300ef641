/*
 * Checks the text parsing and column building declared in filter_sets.h, using small tables built
 * from JSON rows. Each test walks a list of cases, runs one function on each and compares the
 * outcome with the expected value. Results that are columns are turned into a JSON array first, so
 * one comparison covers the values, their order and whether a cell is a text or a number.
 */
#include "filters/filter_sets.h"

#include <gtest/gtest.h>

#include "core/test_tables.h"

namespace rend {
namespace {

Table text_table(const std::vector<std::string>& names, const Json& rows) {
  return testing::table_from_rows(names, rows);
}

// The column must exist, because the result of find is dereferenced without a check. Text "5" and
// number 5 give different JSON, so a changed cell kind fails the comparison.
Json column_json(const Table& table, std::string_view name) {
  Json out = Json::array();
  for (const CellValue& cell : table.column(*table.find(name)).cells) {
    out.push_back(cell_to_json(cell));
  }
  return out;
}

TEST(ParseReplacePairs, Examples) {
  struct Case {
    const char* text;
    ReplaceMap want;
  };
  // In "a:b,a:c" the second pair overwrites the first, leaving a -> c. "cd:" keeps an empty new
  // text, while "ab" has no colon and adds nothing.
  const Case cases[] = {
      {"a:b, c : d", {{"a", "b"}, {"c", "d"}}},
      {"x:1:2", {{"x", "1:2"}}},
      {"a:b,a:c", {{"a", "c"}}},
      {"ab,cd:", {{"cd", ""}}},
      {"no colon", {}},
      {"", {}},
      {" :x", {{"", "x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_replace_pairs(c.text), c.want) << c.text;
}

TEST(ReplaceOperator, MatchesIgnoringCaseAndTurnsTheColumnIntoTexts) {
  const Table table = text_table({"t"}, Json::parse(R"([["abab"], ["Cat CAT cat"], [null], [5]])"));
  struct Case {
    const char* pairs;
    const char* want;
  };
  // In the ":x,b:B" case the empty old text also matches, but it is tried after "b" and replaces
  // nothing: "abab" steps over each "a" and gives "aBaB".
  const Case cases[] = {
      {"a:1,ab:2", R"(["22", "C1t C1T c1t", "", "5"])"},
      {"cat:dog", R"(["abab", "dog dog dog", "", "5"])"},
      {"", R"(["abab", "Cat CAT cat", "", "5"])"},
      {":x,b:B", R"(["aBaB", "Cat CAT cat", "", "5"])"},
      {"5:five,.:dot", R"(["abab", "Cat CAT cat", "", "five"])"},  // old texts are literal
  };
  for (const Case& c : cases) {
    const ReplaceMap map = parse_replace_pairs(c.pairs);
    const std::vector<std::string> values;
    const Table result = apply_filter(table, "replace", "t", values, &map, std::nullopt, "", "");
    EXPECT_EQ(column_json(result, "t"), Json::parse(c.want)) << c.pairs;
  }
  const std::vector<std::string> values;
  EXPECT_EQ(
      column_json(apply_filter(table, "replace", "t", values, nullptr, std::nullopt, "", ""), "t"),
      column_json(table, "t"));  // no map: unchanged
}

TEST(PopulateColumn, JoinsTrimsAndWrites) {
  const Table table =
      text_table({"A", "B"}, Json::parse(R"([[null, "x"], ["p ", " q"], [1.5, "y"]])"));
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string_view> output;
    const char* separator;
    const char* target;
    const char* want;
  };
  // Only the ends of the joined text are trimmed: null and "x" with " - " give " - x", then "- x",
  // while "p " and " q" keep their inner spaces as "p  -  q".
  const Case cases[] = {
      {{"A", "B"}, "J", " - ", "J", R"(["- x", "p  -  q", "1.5 - y"])"},
      {{"A", "B"}, "J", "", "J", R"(["x", "p  q", "1.5y"])"},
      {{" B ", "Z", "B"}, "J", "+", "J", R"(["x+x", "q+ q", "y+y"])"},
      {{"Z"}, "J", ",", "J", R"(["", "", ""])"},
      {{"B", "A"}, std::nullopt, "", "B", R"(["x", "qp", "y1.5"])"},
      {{"A"}, "A", "", "A", R"(["", "p", "1.5"])"},
  };
  for (const Case& c : cases) {
    const Table result = populate_column(table, c.names, c.output, c.separator);
    EXPECT_EQ(column_json(result, c.target), Json::parse(c.want)) << c.target << c.separator;
  }
  const std::vector<std::string> none;
  // With neither names nor an output name there is no target column, so the columns must come back
  // unchanged.
  EXPECT_EQ(populate_column(table, none, std::nullopt, "").columns, table.columns);
}

TEST(Lists, SplitList) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  // The last case puts a no-break space and an em space around "a", which trimming only ASCII
  // spaces would leave in place.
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

}  // namespace
}  // namespace rend
