// The reader in pieces against the one-thread reader: the same cells for the same text, wherever
// the cuts fall (inside quoted fields with line breaks, between CR and LF, in runs of empty lines).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "core/cell_text.h"
#include "core/encoding.h"
#include "load/csv_reader.h"

namespace rend {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(SORVEL_SOURCE_DIR);

std::string describe(const CellValue& cell) {
  std::string out = std::to_string(static_cast<int>(cell.kind())) + ":";
  append_value_text(out, cell);
  return out;
}

// Same names, same row count, and cell for cell the same kind and value (texts byte for byte,
// numbers bit for bit).
void expect_same(const Table& expected, const Table& actual, const std::string& context) {
  ASSERT_EQ(expected.columns, actual.columns) << context;
  ASSERT_EQ(expected.row_count, actual.row_count) << context;
  ASSERT_EQ(expected.data.size(), actual.data.size()) << context;
  for (std::size_t col_idx = 0; col_idx < expected.data.size(); ++col_idx) {
    ASSERT_EQ(actual.column(col_idx).cells.size(), actual.row_count) << context;
    for (std::size_t row_idx = 0; row_idx < expected.row_count; ++row_idx) {
      const CellValue& want = expected.cell(row_idx, col_idx);
      const CellValue& got = actual.cell(row_idx, col_idx);
      const bool same = want.kind() == got.kind() &&
                        (want.is_text() ? want.as_text() == got.as_text()
                                        : want.as_uint() == got.as_uint() || want.is_null());
      ASSERT_TRUE(same) << context << " row " << row_idx << " column " << col_idx << ": "
                        << describe(want) << " vs " << describe(got);
    }
  }
}

void expect_same_readers(const std::string& text, char delimiter, const PieceOptions& options,
                         const std::string& context) {
  const Result<Table> one = parse_delimited_one_thread(text, delimiter);
  const Result<Table> pieces = parse_delimited_in_pieces(text, delimiter, options);
  ASSERT_TRUE(one && pieces) << context;
  expect_same(*one, *pieces, context + " piece_bytes " + std::to_string(options.piece_bytes));
}

// Every cut position: pieces of 1 byte upwards, read on one thread (pieces in order, so the
// numbers read before a later text must be written back) and on three.
void expect_same_at_every_cut(const std::string& text, char delimiter, const std::string& name) {
  for (std::size_t piece_bytes = 1; piece_bytes <= text.size() + 1; ++piece_bytes) {
    for (const unsigned threads : {1u, 3u}) {
      expect_same_readers(text, delimiter, {piece_bytes, threads}, name);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(PiecesReader, SameCellsWhereverTheTextIsCut) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"quoted line breaks", "a,b,c\n1,\"x\ny\",2\n3,\"\n\n\",4\r\n5,\"p\r\nq\",6\n"},
      {"doubled quotes and tails", "a,b\n\"he said \"\"hi\"\"\",1\n\"q\"tail,2\n\"\"\"\",3\n"},
      {"ragged rows and empty lines", "a,b,c\n\n1\n\r\n\r\n2,3,4,5\n\n6,,\n"},
      {"numeric with blanks", "n,t\n1, \n 2.5,x\n,y\n-3e2,z\n\u00a04\u00a0,w\n1.,v\n.5E+1,u\n"},
      {"numeric until a late text", "n,m\n1,1\n2,2\n3,3\n4,x\n5,5\n6,6\n"},
      {"number forms before a late text",
       "v,w\n1.50,1\n+3,2\n007,3\n 4,4\n4 ,5\n1e3,6\ninf,7\n-0,8\n-0.0,9\n.5,10\n5.,11\n"
       "1234567890123456.7,12\n0.000001,13\n9007199254740993,14\n\"2\",15\n,16\n  ,17\n"
       "-442.731,18\nNaN,19\n1e999,20\nn/a,21\n7,22\n"},
      {"blanks, numbers and a text", "a,b\n \n1,x\n  \n\u00a0\n2\nword\n \n"},
      {"repeated names", "a,a,a_1\n1,2,3\n4,5,6\n"},
      {"byte-order mark", "\xEF\xBB\xBFid,v\n1,2\n3,4\n"},
      {"delimiter at the end", "a,b\n1,2\n3,"},
      {"unterminated quote", "a,b\n1,\"open\n2,3\n4,5"},
      {"CR line ends", "a,b\r1,2\r\r3,\"x\ry\"\r"},
      {"no body", "only,a,header\n\n\n"},
      {"blank column", "a,b\n1, \n2,\n"},
      {"infinities and NaN", "v\ninf\n-Infinity\nnan\n1\n"},
  };
  for (const Case& item : cases) {
    expect_same_at_every_cut(item.text, ',', item.name);
    if (HasFatalFailure()) return;
  }
  expect_same_at_every_cut("a\tb\n1\t\"x\ny\"\n2\t3\n", '\t', "tabs");
}

TEST(PiecesReader, SameCellsOnRandomTexts) {
  // Texts made of the characters the reader cares about, so that quotes, line breaks and
  // delimiters meet in every arrangement.
  static constexpr std::string_view kAlphabet = "ab1.5- ,,,\"\"\n\n\r\t";
  std::mt19937 random(19);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = random() % 120;
    for (std::size_t idx = 0; idx < length; ++idx) text += kAlphabet[random() % kAlphabet.size()];
    const char delimiter = round % 5 == 0 ? '\t' : ',';
    const std::size_t piece_bytes = 1 + random() % 24;
    expect_same_readers(text, delimiter, {piece_bytes, 1 + static_cast<unsigned>(round % 4)},
                        "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(PiecesReader, SameCellsOnFiles) {
  // The reader's seed files, read whole and cut everywhere.
  const std::filesystem::path corpus = kRoot / "fuzz" / "corpus" / "delimited_fuzz";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".csv" && extension != ".tsv") continue;
    const Result<std::string> text = detect_and_decode_text(entry.path());
    ASSERT_TRUE(text) << entry.path();
    expect_same_at_every_cut(*text, extension == ".tsv" ? '\t' : ',', entry.path().filename());
    if (HasFatalFailure()) return;
    ++files;
  }
  EXPECT_GT(files, 5u);

  // A larger table like a real export: numbers, dates, texts with quoted commas and line breaks.
  // The amounts are numbers in many forms until a text near the end.
  std::string table = "id,price,name,note,day,amount\r\n";
  for (int row = 0; row < 3000; ++row) {
    table += std::to_string(row) + "," + std::to_string(row * 7 % 1000) + "." +
             std::to_string(row % 100) + ",name " + std::to_string(row % 37) + ",";
    table += row % 7 == 0 ? "\"multi\r\nline, \"\"quoted\"\"\"" : row % 11 == 0 ? "" : "plain";
    table += ",2024-0" + std::to_string(1 + row % 9) + "-1" + std::to_string(row % 10) + ",";
    table += row == 2900     ? std::string("n/a")
             : row % 13 == 0 ? "+" + std::to_string(row)
             : row % 5 == 0  ? std::to_string(row % 50) + ".50"
                             : std::to_string(row * 3) + "." + std::to_string(row % 7);
    table += "\r\n";
  }
  for (const std::size_t piece_bytes : {64, 997, 4096}) {
    for (const unsigned threads : {1u, 4u}) {
      expect_same_readers(table, ',', {static_cast<std::size_t>(piece_bytes), threads}, "export");
    }
  }
}

}  // namespace
}  // namespace rend
