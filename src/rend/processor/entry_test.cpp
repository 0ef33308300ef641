/*
 * Sends request texts through handle_request and checks the reply text as well as the MasterState
 * it leaves behind; parse_request, out_of_memory_text and Reply are also tested directly. The
 * fixture tests write real files to a folder of their own, load one with a master_file request and
 * go on with the same optional state, so the order of requests inside a test matters. Many
 * expected replies are spelled out in full, which pins key order and number format (2.0, not 2)
 * too.
 */
#include "processor/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/memory_budget.h"

namespace rend {
namespace {

// A scratch folder for each test: gtest builds a new fixture object per test, SetUp makes dir_,
// write fills it and TearDown removes it with its contents.
class ProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that share the machine (other checkouts) out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("processor-test-" + std::to_string(::getpid()) + "-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Runs even after a failed ASSERT has ended the test body, so the folder goes away then too.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the full path, which the tests paste into JSON unescaped; a name that needs JSON
  // escaping would break the request.
  std::string write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    // Binary mode keeps "\n" a single byte. The temporary stream closes at the end of the
    // statement, so the content is in the file before a request reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  std::filesystem::path dir_;
};

TEST_F(ProcessorTest, FailedLoadKeepsTheLoadedState) {
  std::optional<MasterState> state;
  const std::string path = write("a.csv", "a\n1\n2\n");
  handle_request(state, R"({"master_file":")" + path + R"("})");
  ASSERT_TRUE(state);
  // Marks the state by hand: a load that replaced it would lose the 3, so the check in the loop
  // tells a kept state from a new one.
  state->header_row = 3;
  state->selected_columns = {"a"};
  // The requests fail for different reasons: a file that isn't there, a path that isn't text,
  // broken JSON, and an .ods name.
  for (const std::string& request :
       {R"({"master_file":")" + (dir_ / "missing.csv").string() + "\"}",
        std::string(R"({"master_file":7})"), std::string("{"),
        std::string(R"({"master_file":"x.ods"})")}) {
    const std::string reply = handle_request(state, request);
    EXPECT_TRUE(reply.starts_with(R"({"status":"500","message":)")) << reply;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->header_row, 3u);
    EXPECT_EQ(state->current_table.row_count, 2u);
  }
  // The reset is expected although the value is 0: having the key is what counts.
  EXPECT_EQ(handle_request(state, R"({"reset_master":0})"),
            R"({"status":"ok","message":"Master file reset"})");
  EXPECT_FALSE(state);
}

// A file beyond the memory budget is refused before it is built, and the loaded one stays with
// everything done to it.
TEST_F(ProcessorTest, FileBeyondTheMemoryBudgetKeepsTheLoadedState) {
  // The small table has to load within this budget, while both files in the cases below have to go
  // beyond it.
  const ScopedMemoryBudget budget(64 << 10);
  std::optional<MasterState> state;
  const std::string small = write("small.csv", "a,b\n1,x\n2,y\n");
  handle_request(state, R"({"master_file":")" + small + R"("})");
  // Row 1 ("1,x") becomes the header, so the columns are now called "1" and "x" and only the row
  // "2,y" is left. That is why the next request selects "1" and the preview further down holds the
  // single cell 2.0.
  handle_request(state, R"({"header_row":1})");
  handle_request(state, R"({"selected_columns":["1"]})");
  ASSERT_TRUE(state);
  std::string rows;
  for (int row = 0; row < 2000; ++row) rows += "1,2,3,4,5,6,7,8,9,10\n";
  // Both files are shorter than 64 << 10 = 65,536 bytes: the first has 31 + 2,000 * 21 = 42,031,
  // the second 5,001 in one line of empty fields. Comparing the file length with the budget would
  // therefore not refuse them.
  const std::string cases[][2] = {
      {write("big.csv", "c1,c2,c3,c4,c5,c6,c7,c8,c9,c10\n" + rows), "big.csv"},
      {write("wide.tsv", std::string(5000, '\t') + "\n"), "wide.tsv"},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(handle_request(state, R"({"master_file":")" + path + R"("})"),
              R"({"status":"500","message":"File too large to load: )" + name + R"("})");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->data_path, small);
    EXPECT_EQ(state->header_row, 1u);
    EXPECT_EQ(handle_request(state, R"({"get_full_preview":1})"),
              R"({"status":"ok","data_preview":{"columns":["1"],"rows":[{"1":2.0}]}})");
  }
}

TEST(OutOfMemory, SaysWhatWasBeingDone) {
  // The first request has two dispatch keys, and master_file wins over reset_master; only the last
  // part of its path is named. A path that isn't text leaves the name out, an object without a
  // known key gets the general wording, and a request that isn't an object counts as not yet read.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"master_file":"/data/sales 2024.csv","reset_master":1})",
       "Not enough memory to load sales 2024.csv"},
      {R"({"master_file":7})", "Not enough memory to load"},
      {R"({"quick_filter_apply_save":"s.json","saving_folder":"book.xlsx"})",
       "Not enough memory to apply the saved set to book.xlsx"},
      {R"({"apply_sql_builder":{}})", "Not enough memory to run the query"},
      {R"({"get_preview_slice":1})", "Not enough memory to show the preview"},
      {R"({"other":1})", "Not enough memory to answer the request"},
      {"[1]", "Not enough memory to read the request"},
  };
  for (const auto& [request, want] : cases) {
    EXPECT_EQ(out_of_memory_text(Json::parse(request)), want) << request;
  }
}

// A load fills both source_table and current_table and starts without selected columns or type
// overrides. Only the first column is compared between the two tables.
TEST_F(ProcessorTest, NewStateSharesOneSetOfColumns) {
  std::optional<MasterState> state;
  handle_request(state, R"({"master_file":")" + write("b.csv", "x,y\n1,a\n") + "\"}");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->source_table.data[0], state->current_table.data[0]);
  EXPECT_TRUE(state->selected_columns.empty());
  EXPECT_TRUE(state->dtype_overrides.empty());
}

TEST(HandleRequest, HostileTextIsAnsweredNotFatal) {
  std::optional<MasterState> state;
  // The brackets balance, so the text is valid JSON and only its depth can be refused. A reader
  // that recursed once per level without a limit could exhaust the stack here.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(
      handle_request(state, deep).starts_with(R"({"status":"500","message":"JSON parse error: )"));
  // The byte FF never occurs in UTF-8, and the library's message quotes it. The reply must itself
  // be valid UTF-8, so the byte is expected as EF BF BD, the encoding of U+FFFD; it stands outside
  // the raw strings because escapes don't work in them.
  EXPECT_EQ(
      handle_request(state, "\xFF"),
      R"({"status":"500","message":"JSON parse error: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: ')"
      "\xEF\xBF\xBD"
      R"('"})");
}

// The request reader gives what the library's reader gives, repeated keys included (first place,
// last value), also past the size where objects get an index of their keys.
TEST(ParseRequest, ReadsAsTheLibraryDoes) {
  // With idx % 25, the 40 members use 25 keys, and k0 to k14 come twice. k3 gets 3, then 28, then
  // the nested object added last, which must end up in k3's first place.
  std::string wide = "{";
  for (int idx = 0; idx < 40; ++idx)
    wide += R"("k)" + std::to_string(idx % 25) + R"(":)" + std::to_string(idx) + ",";
  wide += R"("k3":{"k3":[{},[]]}})";
  const std::string texts[] = {
      R"({"a": 1, "b": [true, null, -2, 1.5e300, "x\u0000y"], "a": {"c": {}}})",
      R"([{}, {"z": 1, "y": 2, "z": 3}, []])",
      R"("text")",
      wide,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Json read = parse_request(text);
    EXPECT_EQ(read, Json::parse(text));
    EXPECT_EQ(read.dump(), Json::parse(text).dump());  // member order too
  }
  EXPECT_NO_THROW(parse_request(std::string(256, '[') + std::string(256, ']')));
  EXPECT_THROW(parse_request(std::string(257, '[') + std::string(257, ']')), std::exception);
  // Bad syntax has to throw the library's own parse_error, while for excess depth any
  // std::exception will do.
  EXPECT_THROW(parse_request(R"({"a": 1,})"), Json::parse_error);
}

// 200,000 members in one object and 200,000 objects in one list: a reader that searches the
// object for each key, or the parent after each nested object, takes minutes here.
TEST(ParseRequest, ManyMembersReadInLinearTime) {
  // reset_master needs no loaded file and has a short reply, so nearly all the time goes into
  // reading the unused "x".
  std::string members = R"({"reset_master": true, "x": {)";
  std::string items = R"({"reset_master": true, "x": [)";
  for (int idx = 0; idx < 200000; ++idx) {
    if (idx != 0) {
      members += ',';
      items += ',';
    }
    members += R"("k)" + std::to_string(idx) + R"(":{})";
    items += "{}";
  }
  members += "}}";
  items += "]}";
  std::optional<MasterState> state;
  for (const std::string* text : {&members, &items}) {
    EXPECT_EQ(handle_request(state, *text), R"({"status":"ok","message":"Master file reset"})");
  }
  // Guards against a fast reader that loses members: all 200,000 distinct keys must be there.
  EXPECT_EQ(parse_request(members)["x"].size(), 200000u);
}

// A text cut as replies cut it, written out here by hand: `kept` bytes, then "…".
std::string cut(std::string_view text, std::size_t kept = 10'000) {
  // "…" takes three bytes in UTF-8, so a full cut is 10,003 bytes long. Callers pass a smaller
  // `kept` when byte 10,000 falls inside a code point.
  return std::string(text.substr(0, kept)) + "\u2026";
}

// Adds quotes but escapes nothing, so it suits only texts without quotes, backslashes or control
// characters.
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The longest text anywhere in a reply (object keys included), in bytes.
std::size_t longest_text(const Json& value) {
  std::size_t longest = value.is_string() ? value.get_ref<const std::string&>().size() : 0;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      // Keys count because preview rows use the column names as keys.
      longest = std::max({longest, key.size(), longest_text(item)});
    }
  } else if (value.is_array()) {
    for (const Json& item : value) longest = std::max(longest, longest_text(item));
  }
  return longest;
}

// Every text a reply carries for the page to draw (cells, column names, messages) is cut to at
// most 10,000 bytes, never inside a code point, followed by "…", in every reply that carries one.
TEST_F(ProcessorTest, RepliesCutTheTextsThePageDraws) {
  const std::string name(20'000, 'n');
  const std::string cell(30'000, 'c');
  const std::string split = std::string(9'999, 'm') + "\u20ac\u20ac";  // "€" at bytes 9,999-10,001
  const std::string wide = std::string(9'998, 'w') + "\U0001F600z";    // 4 bytes at 9,998-10,001
  const std::string missing(12'000, 'z');
  const std::string path = write("long.csv", "a," + name + "\n" + cell + ",1\n" + split + ",2\n" +
                                                 wide + ",3\n" + "short,4\n");
  const std::string name_key = in_quotes(cut(name)) + ":";
  const std::string name_cut = cut(name);
  // The rows of the preview as the page reads them.
  const std::string rows = R"([{"a":)" + in_quotes(cut(cell)) + "," + name_key + R"(1.0},{"a":)" +
                           in_quotes(cut(split, 9'999)) + "," + name_key + R"(2.0},{"a":)" +
                           in_quotes(cut(wide, 9'998)) + "," + name_key + "3.0}";
  // The cases share one state and run in this order. header_row 1 turns the long first cell into a
  // column name, and the following header_row 0 brings the original names back for the requests
  // after it. The last request adds "!" because the column `missing` exists by then.
  const struct {
    std::string request;
    std::vector<std::string> holds;  // what the reply must hold, in order
  } cases[] = {
      {R"({"master_file":")" + path + R"("})",
       {R"("columns":["a",)" + in_quotes(name_cut) + "]", rows}},
      {R"({"header_row":0})", {R"("columns":["a",)" + in_quotes(name_cut) + "]", name_key}},
      {R"({"header_row":1})", {R"("columns":[)" + in_quotes(cut(cell)) + R"(,"1"])"}},
      {R"({"header_row":0})", {}},
      {R"({"selected_columns":["a",)" + in_quotes(name_cut) + "]}",
       {R"("selected_columns":["a",)" + in_quotes(name_cut) + "]", name_key}},
      {R"({"apply_filter_set":[{"column":"a","name":"None","sort":"ASC","value":""}]})",
       {in_quotes(cut(split, 9'999))}},
      {R"({"apply_sql_builder":true})", {in_quotes(cut(cell))}},
      {R"({"get_preview_slice":true})", {R"({"columns":["a",)" + in_quotes(name_cut) + "]"}},
      {R"({"get_full_preview":true})", {rows}},
      {R"({"get_column_names":true})", {R"("names":["a",)" + in_quotes(name_cut) + "]"}},
      {R"({"column_info_curr":)" + in_quotes(name_cut) + "}",
       {R"("column":)" + in_quotes(name_cut), R"("unique_count":4)"}},
      {R"({"adding_new_column_one":)" + in_quotes(missing) + R"(,"new_column_value":"v"})",
       {R"("all_cols":["a",)" + in_quotes(name_cut) + "," + in_quotes(cut(missing)) + "]",
        R"("new_col":)" + in_quotes(cut(missing))}},
      {R"({"apply_sql_builder":true,"group_by":[)" + in_quotes(missing + "!") + "]}",
       {R"("message":)" + in_quotes(cut("Group column not found: " + missing + "!"))}},
  };
  std::optional<MasterState> state;
  for (const auto& [request, holds] : cases) {
    const std::string reply = handle_request(state, request);
    // Parsing the reply also checks the cuts: the library rejects a string that ends inside a code
    // point.
    EXPECT_LE(longest_text(Json::parse(reply)), 10'003u) << request.substr(0, 80);
    std::size_t from = 0;
    for (const std::string& part : holds) {
      // The search resumes at the start of the part just found, which enforces the order. After a
      // miss `from` is npos, so the remaining parts of that case fail as well.
      from = reply.find(part, from);
      EXPECT_NE(from, std::string::npos)
          << request.substr(0, 80) << " lacks " << part.substr(0, 80);
    }
  }
}

// A name that replies cut still addresses its column: a request that names no column exactly but
// names the cut form of a column's name means the first such column, in every request, and saved
// results keep the whole name.
TEST_F(ProcessorTest, CutNamesAddressTheirWholeColumns) {
  const std::string first = std::string(20'000, 'n') + "1";
  const std::string second = std::string(20'000, 'n') + "2";  // cut alike: the first one is meant
  const std::string long_p(15'000, 'p');
  const std::string exact_p = cut(long_p);  // a column named exactly like long_p's cut form
  const std::string path =
      write("names.csv", "id," + first + "," + second + "," + long_p + "," + exact_p +
                             "\n3,x,s,p1,e1\n1,y,t,p2,e2\n2,x,u,p3,e3\n");
  const std::string cut_n = in_quotes(cut(first));
  std::optional<MasterState> state;
  handle_request(state, R"({"master_file":")" + path + R"("})");
  ASSERT_TRUE(state);

  // The first long column holds x, y, x, hence two distinct values; its twin holds s, t, u and
  // would give three.
  EXPECT_NE(handle_request(state, R"({"column_info_curr":)" + cut_n + "}")
                .find(R"("unique_count":2,"null_count":0)"),
            std::string::npos);
  EXPECT_NE(handle_request(
                state, R"({"selected_columns":["id",)" + cut_n + "," + in_quotes(exact_p) + "]}")
                .find(R"("status":"ok")"),
            std::string::npos);
  // exact_p is a column's full name and also the cut form of long_p, which comes earlier in the
  // file. The exact match must win, and the state must keep whole names.
  EXPECT_EQ(state->selected_columns, (std::vector<std::string>{"id", first, exact_p}));
  EXPECT_EQ(state->current_table.columns, (std::vector<std::string>{"id", first, exact_p}));
  const std::string sorted = handle_request(
      state, R"({"apply_filter_set":[{"column":)" + cut_n + R"(,"name":"None","sort":"DESC"}]})");
  // Descending order puts y first, the row with id 1; unsorted, the rows would begin with id 3.
  EXPECT_NE(sorted.find(R"("rows":[{"id":1.0)"), std::string::npos) << sorted.substr(0, 200);
  handle_request(state, R"({"convert_col_type":)" + cut_n + "}");
  EXPECT_TRUE(state->dtype_overrides.contains(first));

  EXPECT_NE(
      handle_request(state, R"({"save_current_file":")" + path + R"(","new_file_name":"out.csv"})")
          .find(R"("status":"ok")"),
      std::string::npos);
  std::stringstream saved;
  saved << std::ifstream(dir_ / "out.csv").rdbuf();
  // Selection and sort both reach the saved file. The two x rows tie and keep their file order, 3
  // before 2.
  EXPECT_EQ(saved.str(), "id," + first + "," + exact_p + "\n1,y,e2\n3,x,e1\n2,x,e3\n");
}

TEST(ReplyText, KeysInOrderAndEscaped) {
  Reply reply = Reply::ok();
  reply.add_text("message", "a\"b\\\n\x01");
  reply.add("stats", stats_pair(2, 3));
  // 3.0 must keep its fraction and -1 must not gain one.
  reply.add("f", Json::parse(R"({"x":[1.5,3.0,-1,null,true]})"));
  EXPECT_EQ(
      reply.text(),
      R"({"status":"ok","message":"a\"b\\\n\u0001","stats":[2,3],"f":{"x":[1.5,3.0,-1,null,true]}})");
  EXPECT_EQ(error_reply("x").text(), R"({"status":"500","message":"x"})");
}

}  // namespace
}  // namespace rend
