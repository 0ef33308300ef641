#include "processor/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "core/memory_budget.h"

namespace rend {
namespace {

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
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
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
  state->header_row = 3;
  state->selected_columns = {"a"};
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
  EXPECT_EQ(handle_request(state, R"({"reset_master":0})"),
            R"({"status":"ok","message":"Master file reset"})");
  EXPECT_FALSE(state);
}

// A file beyond the memory budget is refused before it is built, and the loaded one stays with
// everything done to it.
TEST_F(ProcessorTest, FileBeyondTheMemoryBudgetKeepsTheLoadedState) {
  const ScopedMemoryBudget budget(64 << 10);
  std::optional<MasterState> state;
  const std::string small = write("small.csv", "a,b\n1,x\n2,y\n");
  handle_request(state, R"({"master_file":")" + small + R"("})");
  handle_request(state, R"({"header_row":1})");
  handle_request(state, R"({"selected_columns":["1"]})");
  ASSERT_TRUE(state);
  std::string rows;
  for (int row = 0; row < 2000; ++row) rows += "1,2,3,4,5,6,7,8,9,10\n";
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
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(
      handle_request(state, deep).starts_with(R"({"status":"500","message":"JSON parse error: )"));
  EXPECT_EQ(
      handle_request(state, "\xFF"),
      R"({"status":"500","message":"JSON parse error: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: ')"
      "\xEF\xBF\xBD"
      R"('"})");
}

// The request reader gives what the library's reader gives, repeated keys included (first place,
// last value), also past the size where objects get an index of their keys.
TEST(ParseRequest, ReadsAsTheLibraryDoes) {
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
  EXPECT_THROW(parse_request(R"({"a": 1,})"), Json::parse_error);
}

// 200,000 members in one object and 200,000 objects in one list: a reader that searches the
// object for each key, or the parent after each nested object, takes minutes here.
TEST(ParseRequest, ManyMembersReadInLinearTime) {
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
  EXPECT_EQ(parse_request(members)["x"].size(), 200000u);
}

TEST(ReplyText, KeysInOrderAndEscaped) {
  Reply reply = Reply::ok();
  reply.add_text("message", "a\"b\\\n\x01");
  reply.add("stats", stats_pair(2, 3));
  reply.add("f", Json::parse(R"({"x":[1.5,3.0,-1,null,true]})"));
  EXPECT_EQ(
      reply.text(),
      R"({"status":"ok","message":"a\"b\\\n\u0001","stats":[2,3],"f":{"x":[1.5,3.0,-1,null,true]}})");
  EXPECT_EQ(error_reply("x").text(), R"({"status":"500","message":"x"})");
}

}  // namespace
}  // namespace rend
