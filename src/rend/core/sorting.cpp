// The radix sort behind every sort whose order is a strict weak order.
#include "core/sorting.h"

#include <array>

namespace rend {

namespace {

constexpr unsigned kDigitBits = 11;
constexpr std::size_t kDigitValues = std::size_t{1} << kDigitBits;
constexpr unsigned kDigits = (64 + kDigitBits - 1) / kDigitBits;

}  // namespace

void radix_sort(std::vector<RadixItem>& items, std::vector<RadixItem>& buffer) {
  if (items.size() < 2) return;
  std::vector<std::array<std::size_t, kDigitValues>> counts(kDigits);
  for (auto& digit_counts : counts) digit_counts.fill(0);
  for (const RadixItem& item : items) {
    const std::uint64_t key = item.key;
    for (unsigned digit = 0; digit < kDigits; ++digit) {
      ++counts[digit][(key >> (digit * kDigitBits)) & (kDigitValues - 1)];
    }
  }
  buffer.resize(items.size());
  for (unsigned digit = 0; digit < kDigits; ++digit) {
    auto& digit_counts = counts[digit];
    // A digit that every key shares leaves the order as it is.
    const std::uint64_t first = (items[0].key >> (digit * kDigitBits)) & (kDigitValues - 1);
    if (digit_counts[first] == items.size()) continue;
    std::size_t offset = 0;
    for (std::size_t& count : digit_counts) offset += std::exchange(count, offset);
    for (const RadixItem& item : items) {
      buffer[digit_counts[(item.key >> (digit * kDigitBits)) & (kDigitValues - 1)]++] = item;
    }
    items.swap(buffer);
  }
}

}  // namespace rend
