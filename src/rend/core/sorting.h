#pragma once
// Sorting primitives shared by the column sort and ORDER BY.
//
// Row comparisons of mixed columns are not always strict weak orders (NaN texts, numbers mixed
// with texts); std::sort and std::stable_sort are undefined with such a comparison. merge_sort only
// ever asks less(a, b) and moves each item once per merge, so it always yields a permutation, and
// where the comparison is consistent it is the ordinary stable order. Columns whose order is a
// strict weak order sort by a 64-bit key with the stable radix_sort instead.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace rend {

// Stable bottom-up merge sort: insertion-sorted runs, then merges that take the right item only
// when it is strictly less than the left one.
template <typename T, typename Less>
void merge_sort(std::vector<T>& items, Less less) {
  constexpr std::size_t kInsertionRun = 24;
  const std::size_t count = items.size();
  for (std::size_t start = 0; start < count; start += kInsertionRun) {
    const std::size_t end = std::min(count, start + kInsertionRun);
    for (std::size_t idx = start + 1; idx < end; ++idx) {
      T item = std::move(items[idx]);
      std::size_t pos = idx;
      for (; pos > start && less(item, items[pos - 1]); --pos)
        items[pos] = std::move(items[pos - 1]);
      items[pos] = std::move(item);
    }
  }
  if (count <= kInsertionRun) return;
  std::vector<T> buffer(count);
  for (std::size_t width = kInsertionRun; width < count; width *= 2) {
    for (std::size_t low = 0; low < count; low += 2 * width) {
      const std::size_t mid = std::min(low + width, count);
      const std::size_t high = std::min(low + 2 * width, count);
      std::size_t left = low;
      std::size_t right = mid;
      std::size_t out = low;
      while (left < mid && right < high) {
        buffer[out++] =
            less(items[right], items[left]) ? std::move(items[right++]) : std::move(items[left++]);
      }
      while (left < mid) buffer[out++] = std::move(items[left++]);
      while (right < high) buffer[out++] = std::move(items[right++]);
    }
    items.swap(buffer);
  }
}

// A row and its sort key.
struct RadixItem {
  std::uint64_t key;
  std::uint32_t row;
};

// Stable least-significant-digit radix sort by key; digits that every key shares are skipped.
// `buffer` is scratch space, kept for reuse by a caller that sorts again.
void radix_sort(std::vector<RadixItem>& items, std::vector<RadixItem>& buffer);
inline void radix_sort(std::vector<RadixItem>& items) {
  std::vector<RadixItem> buffer;
  radix_sort(items, buffer);
}

// A key whose unsigned order is the numeric order of the value (NaN excluded). Negative zero
// orders as zero: they compare equal, so they keep their input order.
inline std::uint64_t number_order(double value) {
  if (value == 0) value = 0;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace rend
