#include "load/csv.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/test_tables.h"
#include "load/loader.h"

namespace rend {
namespace {

TEST(Loading, HeadersAndExtensions) {
  using Names = std::vector<std::string>;
  // A generated name never repeats a name of the input or an earlier generated one.
  const std::pair<Names, Names> headers[] = {
      {{"a", "a", "a"}, {"a", "a_1", "a_2"}},
      {{"A", "A_1", "A"}, {"A", "A_1", "A_2"}},
      {{"A", "A", "A_1"}, {"A", "A_2", "A_1"}},
      {{"a_1", "a", "a", "a_1"}, {"a_1", "a", "a_2", "a_1_1"}},
      {{"", "", "_1"}, {"", "_2", "_1"}},
      {{"x", "X"}, {"x", "X"}},
  };
  for (const auto& [names, expected] : headers) EXPECT_EQ(unique_headers(names), expected);
  const std::pair<const char*, const char*> extensions[] = {
      {"data.CSV", "csv"}, {"dir.x/data", ""}, {".csv", ""},   {"a.b.XLSX", "xlsx"},
      {"file.", ""},       {"..csv", "csv"},   {"x.ÄB", "äb"}, {"x.\xFF", ""},
  };
  for (const auto& [path, want] : extensions) EXPECT_EQ(file_extension(path), want) << path;
}

TEST(Loading, DelimitedRecords) {
  struct Case {
    const char* text;
    const char* want;  // columns then rows, cells as JSON
  };
  const Case cases[] = {
      {"a,b\n1\n1,2,3\n", R"([["a","b"],[1.0,null],[1.0,2.0]])"},
      {"a,b\r\n\r\n\n\rx,y", R"([["a","b"],["x","y"]])"},
      {"a,b\nx,", R"([["a","b"],["x",""]])"},
      {"a\n\"q\"\"\"\n\"\"\n", R"([["a"],["q\""],[""]])"},
      {"a\n\"x\"y\n", R"([["a"],["xy"]])"},
      {"a\nb\"c\n", R"([["a"],["b\"c"]])"},
      {"a\n\"open,\nend", R"([["a"],["open,\nend"]])"},
      {"\xEF\xBB\xBF"
       "a\n1",
       R"([["a"],[1.0]])"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a\n1",
       R"([["\ufeffa"],[1.0]])"},
  };
  for (const Case& c : cases) {
    auto table = parse_delimited(c.text, ',');
    ASSERT_TRUE(table) << c.text;
    Json got = Json::array({table->columns});
    for (std::size_t row_idx = 0; row_idx < table->row_count; ++row_idx) {
      Json row = Json::array();
      for (std::size_t col_idx = 0; col_idx < table->column_count(); ++col_idx) {
        row.push_back(cell_to_json(table->cell(row_idx, col_idx)));
      }
      got.push_back(row);
    }
    EXPECT_EQ(got.dump(), Json::parse(c.want).dump()) << c.text;
  }
}

}  // namespace
}  // namespace rend
