#include "core/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace rend {
namespace {

// A value and its place in the input: the order of equal values shows whether a sort is stable.
using Tagged = std::pair<int, std::size_t>;

std::vector<Tagged> tagged_values(std::size_t count, int distinct, std::mt19937_64& random) {
  std::vector<Tagged> items;
  for (std::size_t idx = 0; idx < count; ++idx) {
    items.emplace_back(static_cast<int>(random() % distinct), idx);
  }
  return items;
}

// Sizes around the insertion runs and the merge widths, with many ties.
TEST(MergeSort, IsTheStableOrder) {
  std::mt19937_64 random(7);
  for (const std::size_t count : {0, 1, 2, 23, 24, 25, 48, 49, 97, 1000, 4099}) {
    SCOPED_TRACE(count);
    std::vector<Tagged> items = tagged_values(count, 5, random);
    std::vector<Tagged> expected = items;
    const auto by_value = [](const Tagged& a, const Tagged& b) { return a.first < b.first; };
    std::stable_sort(expected.begin(), expected.end(), by_value);
    merge_sort(items, by_value);
    EXPECT_EQ(items, expected);
  }
}

// A comparison that is no strict weak order (NaN-like items that are less than everything, or an
// answer that depends on nothing) still yields a permutation of the input.
TEST(MergeSort, AnyComparisonGivesAPermutation) {
  std::mt19937_64 random(11);
  const auto nan_like = [](const Tagged& a, const Tagged& b) {
    return a.first == 0 || (b.first != 0 && a.first < b.first);
  };
  const auto coin = [&random](const Tagged&, const Tagged&) { return random() % 2 == 0; };
  for (const std::size_t count : {25, 300, 2000}) {
    SCOPED_TRACE(count);
    const std::vector<Tagged> input = tagged_values(count, 4, random);
    std::vector<Tagged> first = input;
    merge_sort(first, nan_like);
    std::vector<Tagged> second = input;
    merge_sort(second, coin);
    for (std::vector<Tagged>* sorted : {&first, &second}) {
      std::sort(sorted->begin(), sorted->end(),
                [](const Tagged& a, const Tagged& b) { return a.second < b.second; });
      EXPECT_EQ(*sorted, input);
    }
  }
}

// Keys that differ only in a high byte, only in the low byte, or not at all (every digit shared
// and skipped), and random keys: the stable order by key.
TEST(RadixSort, IsTheStableOrderByKey) {
  std::mt19937_64 random(3);
  const std::pair<const char*, std::uint64_t (*)(std::mt19937_64&)> cases[] = {
      {"high byte", [](std::mt19937_64& r) { return (r() % 4) << 56; }},
      {"low byte", [](std::mt19937_64& r) { return 0x1234000000000000 | (r() % 7); }},
      {"all equal", [](std::mt19937_64&) { return std::uint64_t{42}; }},
      {"random", [](std::mt19937_64& r) { return r() >> (r() % 64); }},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    std::vector<RadixItem> items;
    for (std::uint32_t row = 0; row < 5000; ++row) items.push_back({key(random), row});
    std::vector<RadixItem> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RadixItem& a, const RadixItem& b) { return a.key < b.key; });
    radix_sort(items);
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t idx = 0; idx < items.size(); ++idx) {
      ASSERT_EQ(items[idx].row, expected[idx].row) << idx;
    }
  }
}

// The keys' unsigned order is the numbers' order, across signs, magnitudes and infinities; the
// two zeros share one key.
TEST(NumberOrder, FollowsTheNumericOrder) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double ascending[] = {-kInf, -kMax,  -1e10, -1.5, -1.0, -kTiny, 0.0,
                              kTiny, 1e-300, 1.0,   1.5,  2.0,  kMax,   kInf};
  for (std::size_t idx = 1; idx < std::size(ascending); ++idx) {
    EXPECT_LT(number_order(ascending[idx - 1]), number_order(ascending[idx]))
        << ascending[idx - 1] << " < " << ascending[idx];
  }
  EXPECT_EQ(number_order(-0.0), number_order(0.0));
}

}  // namespace
}  // namespace rend
