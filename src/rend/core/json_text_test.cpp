#include "core/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace rend {
namespace {

std::string written(const std::function<void(std::string&)>& append) {
  std::string out = "<";  // what is already there stays
  append(out);
  return out;
}

// The exact texts: the escapes the library writes (short forms where JSON has them, \u00XX for
// the other control characters, DEL and non-ASCII as they are), and numbers in the shortest form
// that reads back, a float keeping a fraction or an exponent so that it reads back as a float.
TEST(JsonText, WritesTheExactText) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<std::string> names = {"a", "b\"c", ""};
  const struct {
    const char* name;
    std::function<void(std::string&)> append;
    std::string expected;
  } cases[] = {
      {"plain string", [](std::string& out) { append_json_string(out, "abc é €"); },
       "<\"abc é €\""},
      {"escapes",
       [](std::string& out) {
         append_json_string(out, std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f\0", 12));
       },
       "<\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000\""},
      {"integral float", [](std::string& out) { append_json_double(out, 3.0); }, "<3.0"},
      {"negative zero", [](std::string& out) { append_json_double(out, -0.0); }, "<-0.0"},
      {"shortest digits", [](std::string& out) { append_json_double(out, 1889.16404); },
       "<1889.16404"},
      {"large integral float",
       [](std::string& out) { append_json_double(out, 12345678901234568.0); },
       "<12345678901234568.0"},
      // From 2^53 up a whole value takes the shortest digits, never the exact binary value.
      {"whole float past 2^53",
       [](std::string& out) { append_json_double(out, 98765432109876543.0); },
       "<98765432109876540.0"},
      {"whole float past 2^64", [](std::string& out) { append_json_double(out, -0x1p64); },
       "<-18446744073709552000.0"},
      {"exponent", [](std::string& out) { append_json_double(out, 1e300); }, "<1e+300"},
      {"infinity", [](std::string& out) { append_json_double(out, -kInf); }, "<null"},
      {"largest unsigned",
       [](std::string& out) { append_json_uint(out, std::numeric_limits<std::uint64_t>::max()); },
       "<18446744073709551615"},
      {"smallest signed",
       [](std::string& out) { append_json_int(out, std::numeric_limits<std::int64_t>::min()); },
       "<-9223372036854775808"},
      {"null cell", [](std::string& out) { append_json_cell(out, CellValue::null()); }, "<null"},
      {"bool cell", [](std::string& out) { append_json_cell(out, CellValue::boolean(false)); },
       "<false"},
      {"int cell", [](std::string& out) { append_json_cell(out, CellValue::sint(-5)); }, "<-5"},
      {"float cell", [](std::string& out) { append_json_cell(out, CellValue::real(2.5)); }, "<2.5"},
      {"text cell", [](std::string& out) { append_json_cell(out, CellValue::text_ref("x\ny")); },
       "<\"x\\ny\""},
      {"texts", [&](std::string& out) { append_json_strings(out, names); },
       "<[\"a\",\"b\\\"c\",\"\"]"},
      {"no texts", [](std::string& out) { append_json_strings(out, {}); }, "<[]"},
  };
  for (const auto& test : cases) EXPECT_EQ(written(test.append), test.expected) << test.name;
}

// Reply texts: whole up to 10,000 bytes, else cut before the code point the limit would split and
// followed by "…"; the JSON form escapes the kept part and never copies the whole text.
TEST(JsonText, CutsReplyTexts) {
  const std::string x(10'000, 'x');
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"short", "abc", "abc"},
      {"at the limit", x, x},
      {"one byte over", x + "y", x + "\u2026"},
      {"a two-byte character split", x.substr(1) + "\u00e9", x.substr(1) + "\u2026"},
      {"a three-byte character ending at the limit", x.substr(3) + "\u20ac!",
       x.substr(3) + "\u20ac\u2026"},
      {"a four-byte character split", x.substr(2) + "\U0001F600", x.substr(2) + "\u2026"},
      {"a mark already at the end", x.substr(3) + "\u2026", x.substr(3) + "\u2026"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(reply_text(test.text), test.expected) << test.name;
    std::string json;
    append_json_reply_string(json, test.text);
    EXPECT_EQ(json, "\"" + test.expected + "\"") << test.name;
  }
  std::string json;
  append_json_reply_cell(json, CellValue::text_ref(std::string(9'999, 'q') + "\n\n"));
  EXPECT_EQ(json, "\"" + std::string(9'999, 'q') + "\\n\u2026\"");
  json.clear();
  append_json_reply_cell(json, CellValue::real(2.5));
  EXPECT_EQ(json, "2.5");
  json.clear();
  append_json_reply_strings(json, std::vector<std::string>{"a", x + x});
  EXPECT_EQ(json, "[\"a\",\"" + x + "\u2026\"]");
}

}  // namespace
}  // namespace rend
