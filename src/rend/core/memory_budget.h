#pragma once
// How much memory one piece of work may plan to take. Loaders and the query engine estimate what
// they are about to build and compare it with this budget before they allocate, so that a file or
// a result that cannot fit is refused at once with a clear message instead of running the process
// out of memory half-way (or, with overcommitting systems, being killed).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rend {

// Half of the memory this process can use: the smallest of the machine's physical memory, the
// address-space and data-segment limits (setrlimit) and the memory limit of its control group.
// Read from the system once.
std::size_t memory_budget();

// a * b, or SIZE_MAX when the product does not fit (estimates never wrap round to small values).
std::size_t saturating_product(std::size_t a, std::size_t b);
std::size_t saturating_sum(std::size_t a, std::size_t b);

// "File too large to load: <name>", name being the path's last component.
inline constexpr std::string_view kFileTooLarge = "File too large to load: ";
std::string file_too_large(std::string_view path);

// For tests: memory_budget() gives `bytes` while the guard lives.
class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::size_t bytes);
  ~ScopedMemoryBudget();
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace rend
