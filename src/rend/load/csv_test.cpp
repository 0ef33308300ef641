#include "load/csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/memory_budget.h"
#include "core/test_folder.h"
#include "core/test_tables.h"
#include "load/csv_reader.h"

namespace rend {
namespace {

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

// A wide header whose names repeat: every column is coerced by its own cells, the numeric ones to
// numbers, the ones holding a word left as texts.
TEST(Loading, WideHeaderColumnsCoercedOneByOne) {
  constexpr std::size_t kWidth = 30000;
  std::string text;
  for (std::size_t col_idx = 0; col_idx < kWidth; ++col_idx) text += col_idx == 0 ? "c" : ",c";
  for (int row = 0; row < 2; ++row) {
    text += '\n';
    for (std::size_t col_idx = 0; col_idx < kWidth; ++col_idx) {
      if (col_idx != 0) text += ',';
      text += col_idx % 3 == 1 ? "x" : std::to_string(col_idx);
    }
  }
  auto table = parse_delimited(text, ',');
  ASSERT_TRUE(table);
  ASSERT_EQ(table->column_count(), kWidth);
  EXPECT_EQ(table->columns[kWidth - 1], "c_" + std::to_string(kWidth - 1));
  for (std::size_t col_idx = 0; col_idx < kWidth; ++col_idx) {
    const CellValue& cell = table->cell(1, col_idx);
    if (col_idx % 3 == 1) {
      ASSERT_TRUE(cell.is_text()) << col_idx;
    } else {
      ASSERT_EQ(cell.kind(), CellKind::kFloat) << col_idx;
      ASSERT_EQ(cell.as_float(), static_cast<double>(col_idx));
    }
  }
}

// Tables beyond the memory budget are refused before they are built, by both readers; line breaks
// inside quotes do not count as records.
TEST(Loading, DelimitedBeyondTheMemoryBudget) {
  const ScopedMemoryBudget budget(4 << 20);
  std::string rows = "a,b\n";
  for (int row = 0; row < 200000; ++row) rows += "1,2\n";
  std::string breaks = std::string(2000, ',') + "\n\"" + std::string(50000, '\n') + "\"\n";
  const struct {
    std::string_view what;
    std::string text;
    bool fits;
  } cases[] = {
      {"a header of 100,000 fields", std::string(100000, ',') + "\n1\n", false},
      {"200,000 rows", rows, false},
      {"2,001 columns by one record of 50,000 line breaks", breaks, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    for (const bool in_pieces : {false, true}) {
      const Result<Table> table =
          in_pieces ? parse_delimited_in_pieces(test.text, ',', {4096, 2}, "/d/x.csv")
                    : parse_delimited_one_thread(test.text, ',', "/d/x.csv");
      if (test.fits) {
        ASSERT_TRUE(table);
        EXPECT_EQ(table->row_count, 1u);
        EXPECT_EQ(table->cell(0, 0).as_text().size(), 50000u);
      } else {
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error().message, "File too large to load: x.csv");
      }
    }
  }
}

// Fields past the ones wanted are passed over: neither kept nor unescaped, and the record still
// ends where it ends.
TEST(Loading, RecordFieldsPastTheWidthArePassedOver) {
  const struct {
    std::string_view text;
    std::size_t max_fields;
    std::vector<std::string_view> fields;
    bool unescaped;  // a field was copied to drop its doubled quotes
  } cases[] = {
      {"a,\"b\"\"c\",d\nnext", 1, {"a"}, false},  {"a,\"b\"\"c\",d\nnext", 2, {"a", "b\"c"}, true},
      {"a,\"b\nc\"x,d\r\nnext", 1, {"a"}, false},  // a quoted line break, text after the quote
      {"a,b,\nnext", 2, {"a", "b"}, false},        // an empty last field
      {"a,\"open\nnext", 1, {"a"}, false},         // an unterminated quote runs to the end
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    StringArena unescaped;
    RecordReader reader(test.text, ',', unescaped);
    std::vector<std::string_view> fields;
    ASSERT_TRUE(reader.next(fields, RecordReader::kNoLimit, test.max_fields));
    EXPECT_EQ(fields, test.fields);
    EXPECT_EQ(unescaped.bytes() != 0, test.unescaped);
    // The next record is the one after, as when every field is read.
    StringArena all_unescaped;
    RecordReader whole(test.text, ',', all_unescaped);
    std::vector<std::string_view> all;
    ASSERT_TRUE(whole.next(all));
    EXPECT_EQ(reader.position(), whole.position());
  }
}

// A delimited file is weighed before it is read whole: its size, and its first line, read only
// up to its first line break or until that line alone would exceed the budget (its names are
// copied several times over).
class DelimitedFiles : public TempFolderTest {};
TEST_F(DelimitedFiles, WeighedBeforeTheyAreRead) {
  const ScopedMemoryBudget budget(std::size_t{1} << 20);
  std::string utf16 = "\xFF\xFE";
  for (int row = 0; row < 20000; ++row) {
    for (const char ch : std::string(30, 'x') + "\n") utf16 += std::string{ch, '\0'};
  }
  std::string short_rows = "a\n";
  while (short_rows.size() < (std::size_t{3} << 19)) short_rows += "0123456789012345678901234\n";
  const struct {
    std::string_view what;
    std::string text;
    bool fits;
  } cases[] = {
      {"a header field of 150 KB", std::string(150000, 'h') + "\n1\n", false},
      {"a header field of 150 KB after a carriage return", "\r" + std::string(150000, 'h'), false},
      {"a header field of 50 KB", std::string(50000, 'h') + "\n1\n", true},
      {"a text of 1.5 MB", short_rows, false},
      {"UTF-16 of 1.2 MB whose text is half that", utf16, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::filesystem::path path = dir_ / "d.csv";
    std::ofstream(path, std::ios::binary) << test.text;
    EXPECT_EQ(delimited_file_fits_budget(path), test.fits);
    const Result<Table> table = load_delimited(path, ',');
    if (test.fits) {
      EXPECT_TRUE(table.has_value()) << table.error().message;
    } else {
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message, "File too large to load: d.csv");
    }
  }
}

}  // namespace
}  // namespace rend
