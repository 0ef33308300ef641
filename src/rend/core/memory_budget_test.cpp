/*
 * Checks the budget read from the system, the nesting of test overrides, the saturating arithmetic
 * and the message for a file that is too large. The expected system figure is only bounded from
 * above, since resource or control group limits may lower it below half of the physical memory.
 */
#include "core/memory_budget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace rend {
namespace {

TEST(MemoryBudget, HalfOfWhatTheMachineHasUnlessATestSetsIt) {
  const std::size_t physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                               static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t system = memory_budget();
  EXPECT_GT(system, 0u);
  EXPECT_LE(system, physical / 2);
  {
    const ScopedMemoryBudget outer(1000);
    EXPECT_EQ(memory_budget(), 1000u);
    {
      const ScopedMemoryBudget inner(20);
      EXPECT_EQ(memory_budget(), 20u);
    }
    EXPECT_EQ(memory_budget(), 1000u);
  }
  EXPECT_EQ(memory_budget(), system);
}

// Estimates that overflow stay at the largest size instead of wrapping round to a small one.
TEST(MemoryBudget, SaturatingArithmetic) {
  constexpr std::size_t kMax = SIZE_MAX;
  struct Case {
    std::size_t a, b, product, sum;
  };
  // With 64-bit sizes kMax / 2 is 2^63 - 1, whose double, 2^64 - 2, still fits; one more gives
  // 2^64, the first product that saturates.
  const Case cases[] = {
      {0, kMax, 0, kMax},
      {3, 4, 12, 7},
      {kMax / 2, 2, kMax - 1, kMax / 2 + 2},
      {kMax / 2 + 1, 2, kMax, kMax / 2 + 3},
      {std::size_t{1} << 32, std::size_t{1} << 32, kMax, (std::size_t{1} << 33)},
      {kMax, 1, kMax, kMax},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.a << " " << test.b);
    EXPECT_EQ(saturating_product(test.a, test.b), test.product);
    EXPECT_EQ(saturating_product(test.b, test.a), test.product);
    EXPECT_EQ(saturating_sum(test.a, test.b), test.sum);
  }
}

// The message names the file by its last path component.
TEST(MemoryBudget, FileTooLargeNamesTheFile) {
  EXPECT_EQ(file_too_large("/data/big.csv"), "File too large to load: big.csv");
  EXPECT_EQ(file_too_large("big.xlsx"), "File too large to load: big.xlsx");
  // A trailing slash leaves an empty last component, so nothing follows the prefix.
  EXPECT_EQ(file_too_large("/data/dir/"), "File too large to load: ");
}

}  // namespace
}  // namespace rend
