#include "load/csv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "core/header_names.h"
#include "core/memory_budget.h"
#include "core/test_folder.h"
#include "core/test_tables.h"
#include "load/csv_reader.h"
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

// A path that keeps turning from a regular file into a FIFO and back: a check of the path before
// opening it (or an open by a library after it) may meet the FIFO, whose open waits for a writer
// for good. Files are opened without waiting and checked once open, so every load answers.
class FlippingPath : public TempFolderTest {};
TEST_F(FlippingPath, LoadsNeverWaitForAWriter) {
  const std::filesystem::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<int> loads{0};
  std::atomic<bool> done{false};
  std::atomic<bool> stuck{false};
  for (const char* name : {"flip.xlsx", "flip.csv", "flip.xls"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir_ / name;
    done = false;
    std::thread flipper([&] {
      int seen = -1;
      auto since = std::chrono::steady_clock::now();
      while (!done) {
        std::ofstream(dir_ / "file") << "a\n1\n";
        ::rename((dir_ / "file").c_str(), path.c_str());
        ::link(fifo.c_str(), (dir_ / "link").c_str());  // always the same FIFO
        ::rename((dir_ / "link").c_str(), path.c_str());
        if (loads != seen) {
          seen = loads;
          since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(10)) {
          stuck = true;  // a load waits in open(): a writer lets it go
          const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (writer >= 0) ::close(writer);
        }
      }
    });
    for (int attempt = 0; attempt < 2000; ++attempt) {
      (void)load_table(path);
      ++loads;
    }
    done = true;
    flipper.join();
    EXPECT_FALSE(stuck);
  }
}

}  // namespace
}  // namespace rend
