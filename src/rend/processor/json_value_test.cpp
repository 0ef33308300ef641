#include "processor/json_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace rend {
namespace {

// What the library writes, invalid UTF-8 replaced rather than thrown on.
std::string library_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string our_text(const Json& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

// Random texts: plain ASCII, control characters and quotes that need escapes, well-formed
// multi-byte sequences, and truncated or stray sequences that are replaced.
std::string random_text(std::mt19937_64& random) {
  static const char* const kPieces[] = {
      "a",
      "Zz 9",
      "\"",
      "\\",
      "\n",
      "\t",
      "\x01",
      "\x1f",
      "\x7f",
      "/",
      "\xc3\xa9",
      "\xe2\x82\xac",
      "\xf0\x9f\x98\x80",
      "\xe2\x82",
      "\xc3",
      "\x80",
      "\xff",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "\xc0\xaf",
      "\xf0\x9f",
      "",
  };
  std::string text;
  const std::size_t pieces = random() % 6;
  for (std::size_t idx = 0; idx < pieces; ++idx) {
    text += kPieces[random() % std::size(kPieces)];
  }
  return text;
}

double random_double(std::mt19937_64& random) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -2.0,
                                    0.1,
                                    1e16,
                                    1e21,
                                    1e-7,
                                    1e-5,
                                    0.0001,
                                    1e14,
                                    1e15,
                                    123456789012345680.0,
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::denorm_min(),
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
  if (random() % 2 == 0) return kSpecial[random() % std::size(kSpecial)];
  // Any bit pattern: every exponent and mantissa.
  return std::bit_cast<double>(static_cast<std::uint64_t>(random()));
}

Json random_value(std::mt19937_64& random, int depth) {
  switch (random() % (depth > 0 ? 9 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return static_cast<std::uint64_t>(random() >> (random() % 64));
    case 3:
      return -static_cast<std::int64_t>(random() >> (1 + random() % 63)) - 1;
    case 4:
    case 5:
      return random_double(random);
    case 6:
      return random_text(random);
    case 7: {
      Json list = Json::array();
      const std::size_t items = random() % 4;
      for (std::size_t idx = 0; idx < items; ++idx) list.push_back(random_value(random, depth - 1));
      return list;
    }
    default: {
      Json object = Json::object();
      const std::size_t members = random() % 4;
      for (std::size_t idx = 0; idx < members; ++idx) {
        object[random_text(random)] = random_value(random, depth - 1);
      }
      return object;
    }
  }
}

// What the library writes, floats compared by value: ours are the shortest digits that read back,
// laid out as cell texts are (12345678901234568.0 where the library writes 1.2345678901234568e+16),
// and the library's are not always the shortest (1889.1640400000001 for 1889.16404).
TEST(AppendJsonValue, WritesWhatTheLibraryDumps) {
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  for (int round = 0; round < 5000; ++round) {
    const Json value = random_value(random, 4);
    const std::string ours = our_text(value);
    const std::string library = library_text(value);
    // Read back and written by the library: equal texts, kinds and the floats' bits included.
    ASSERT_EQ(Json::parse(ours).dump(), Json::parse(library).dump()) << ours << "\n" << library;
  }
}

// Any bit pattern: the text reads back as the same double.
TEST(AppendJsonValue, RoundTripsAnyDouble) {
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  for (int round = 0; round < 20000; ++round) {
    const double value = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
    if (!std::isfinite(value)) continue;
    const std::string ours = our_text(Json(value));
    double read = 0.0;
    std::from_chars(ours.data(), ours.data() + ours.size(), read);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value)) << ours;
  }
}

TEST(AppendJsonValue, DeepValuesDoNotExhaustTheStack) {
  constexpr std::size_t kDepth = 100000;
  Json value = Json::array();
  for (std::size_t level = 1; level < kDepth; ++level) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  EXPECT_EQ(our_text(value), std::string(kDepth, '[') + std::string(kDepth, ']'));
}

}  // namespace
}  // namespace rend
