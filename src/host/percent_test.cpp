#include "percent.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(PercentDecode, EscapesAndMalformedText) {
  struct Case {
    std::string_view text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"", ""},
      {"/a b.csv", "/a b.csv"},
      {"/a%20b%2Fc", "/a b/c"},
      {"%c3%BC", "\xC3\xBC"},         // either case of hex digit
      {"%2520", "%20"},               // decoded once only
      {"%41%42", "AB"},               // escapes side by side
      {"%00", std::string(1, '\0')},  // a byte like any other here
      {"%", std::nullopt},
      {"a%2", std::nullopt},  // cut short at the end
      {"%2g", std::nullopt},
      {"%%41", std::nullopt},
      {"%G0rest", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace host
