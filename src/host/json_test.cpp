// JSON from outside the program: parsed within the nesting bound, refused beyond it.
#include "json.h"

#include <gtest/gtest.h>

#include <string>

#include "invoke.h"

namespace host {
namespace {

// nested(2) is "[[]]": the innermost list is empty, so the depth equals the number of opening
// brackets.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(ParseJson, RefusesNestingBeyondTheBound) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: parsed
  };
  // Each level needs a key, which nested() cannot write, so the text is built by hand: 257 objects
  // around a 1, one level past the bound.
  const std::string deep_object = [] {
    std::string text;
    for (int idx = 0; idx < 257; ++idx) text += "{\"a\":";
    return text + "1" + std::string(257, '}');
  }();
  for (const Case& c : {
           // 256 and 257 stand on either side of the bound. The row of 100,000 unclosed brackets
           // is malformed as well, yet expects the depth error, because the depth is measured
           // before the parser runs. In the string row only the outer list counts; if the escaped
           // quote ended the string, the 300 braces after it would exceed the bound.
           Case{nested(256), nullptr},
           Case{nested(257), "it nests lists and objects more than 256 deep"},
           Case{nested(100'000), "it nests lists and objects more than 256 deep"},
           Case{std::string(100'000, '['), "it nests lists and objects more than 256 deep"},
           Case{deep_object, "it nests lists and objects more than 256 deep"},
           // Brackets inside strings, an escaped quote among them, do not nest.
           Case{"[\"" + std::string(300, '[') + "\\\"" + std::string(300, '{') + "\"]", nullptr},
           Case{"[1, 2", "it is not valid JSON"},
           Case{"", "it is not valid JSON"},
       }) {
    auto parsed = parse_json(c.text);
    EXPECT_EQ(parsed.has_value(), c.error == nullptr) << c.text.substr(0, 40);
    // The error is read only from a refused text; a wrong outcome has already been reported by the
    // check above. Cutting the text to 40 characters keeps the failure output readable for the
    // huge rows.
    if (!parsed && c.error) {
      EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 40);
    }
  }
}

TEST(InvokeMessage, IsACommandNameWithArgumentsWithinTheBound) {
  auto message = parse_invoke_message(R"({"cmd":"plugin:event|emit","args":{"event":"x"}})");
  // Ends the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->command, "plugin:event|emit");
  EXPECT_EQ(message->args, (Json{{"event", "x"}}));
  // Without "args" the handler gets an empty object, not null.
  EXPECT_EQ(parse_invoke_message(R"({"cmd":"call_backend"})")->args, Json::object());

  // The depth sits in a payload inside two objects, and the parser's reason must come through
  // behind "Bad invoke: ".
  const std::string deep_args =
      R"({"cmd":"plugin:event|emit","args":{"payload":)" + nested(100'000) + "}}";
  struct Case {
    std::string text;
    const char* error;
  };
  // The last two rows are valid JSON and fail on shape: a list has no "cmd", and 7 is not a
  // string.
  for (const Case& c : {
           Case{deep_args, "Bad invoke: it nests lists and objects more than 256 deep"},
           Case{"{\"cmd\":", "Bad invoke: it is not valid JSON"},
           Case{"[]", "Bad invoke: it is not an object with a command name \"cmd\""},
           Case{R"({"cmd":7})", "Bad invoke: it is not an object with a command name \"cmd\""},
       }) {
    // error() is read without a check, so every row in this table has to be one that is refused.
    EXPECT_EQ(parse_invoke_message(c.text).error(), c.error) << c.text.substr(0, 40);
  }
}

TEST(InvokeMessage, TextArgumentsSentApartJoinTheOthers) {
  // A text as it stands: quotes, backslashes and characters outside the BMP are not escapes.
  const std::string request = "{\"column_info_curr\":\"a\\\"b \xF0\x9F\x98\x80\"}";
  // "fdata" comes both as the number 1 and as a text, and the text must win. The empty "event"
  // shows that an empty text still creates its key.
  auto message =
      join_invoke_message("call_backend", R"({"label":"main","value":{"width":3},"fdata":1})",
                          {{"fdata", request}, {"event", ""}});
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->command, "call_backend");
  EXPECT_EQ(
      message->args,
      (Json{{"label", "main"}, {"value", {{"width", 3}}}, {"fdata", request}, {"event", ""}}));
  // With nothing to join, the arguments stay an empty object.
  EXPECT_EQ(join_invoke_message("x", "{}", {})->args, Json::object());

  struct Case {
    const char* args;
    const char* error;
  };
  // Each row also passes a valid text argument, which must not make up for bad JSON arguments.
  // "\"fdata\"" parses, but as a string.
  for (const Case& c : {
           Case{"[]", "Bad invoke: its arguments are not an object"},
           Case{"\"fdata\"", "Bad invoke: its arguments are not an object"},
           Case{"{", "Bad invoke: it is not valid JSON"},
       }) {
    EXPECT_EQ(join_invoke_message("call_backend", c.args, {{"fdata", "{}"}}).error(), c.error)
        << c.args;
  }
}

}  // namespace
}  // namespace host
