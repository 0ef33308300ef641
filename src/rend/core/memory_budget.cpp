/*
 * Works out how many bytes one piece of work may plan for, and does the arithmetic of such
 * estimates without wrapping round. Each source of a limit answers kUnlimited when it has none or
 * cannot be read, so taking the minimum simply passes over it. The system figure is computed at
 * first need and then kept, while an override set by ScopedMemoryBudget is looked at first on
 * every call.
 */
#include "core/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <limits>

namespace rend {
namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// 0: no test override.
std::atomic<std::size_t> g_override{0};

std::size_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which the casts below would turn into a huge size.
  if (pages <= 0 || page_size <= 0) return kUnlimited;
  return saturating_product(static_cast<std::size_t>(pages), static_cast<std::size_t>(page_size));
}

std::size_t resource_limit(int resource) {
  struct rlimit limit;
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// A limit file of a control group: bytes, or "max" (or a missing file) for none.
std::size_t limit_in_file(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text)) return kUnlimited;
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole word must be a number that fits: "max" fails to parse, and "12x" stops before the
  // end, so both count as no limit.
  return error == std::errc() && end == text.data() + text.size() ? bytes : kUnlimited;
}

// The memory limit of the control group this process runs in: version 2 ("0::<path>", the file
// memory.max) or version 1 ("<n>:memory:<path>", memory.limit_in_bytes). Inside a container the
// group's path may not show under /sys/fs/cgroup, whose top then is the group itself.
std::size_t control_group_limit() {
  std::ifstream groups("/proc/self/cgroup");
  std::size_t limit = kUnlimited;
  std::string line;
  while (std::getline(groups, line)) {
    if (line.starts_with("0::")) {
      const std::string path = line.substr(3);
      limit = std::min({limit, limit_in_file("/sys/fs/cgroup" + path + "/memory.max"),
                        limit_in_file("/sys/fs/cgroup/memory.max")});
    } else if (const std::size_t at = line.find(":memory:"); at != std::string::npos) {
      // 8 is the length of ":memory:", so "4:memory:/a" leaves "/a", whose leading slash joins it
      // to the directory.
      const std::string path = line.substr(at + 8);
      limit =
          std::min({limit, limit_in_file("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"),
                    limit_in_file("/sys/fs/cgroup/memory/memory.limit_in_bytes")});
    }
  }
  return limit;
}

std::size_t system_budget() {
  std::size_t usable = physical_memory();
  usable = std::min(usable, resource_limit(RLIMIT_AS));
  usable = std::min(usable, resource_limit(RLIMIT_DATA));
  usable = std::min(usable, control_group_limit());
  return usable / 2;
}

}  // namespace

std::size_t memory_budget() {
  // 0 stands for no override, so a guard made with 0 bytes gives the system's budget.
  if (const std::size_t bytes = g_override.load(std::memory_order_relaxed); bytes != 0) {
    return bytes;
  }
  static const std::size_t budget = system_budget();
  return budget;
}

std::size_t saturating_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kUnlimited : product;
}

std::size_t saturating_sum(std::size_t a, std::size_t b) {
  std::size_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kUnlimited : sum;
}

std::string file_too_large(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(kFileTooLarge) + std::string(name);
}

// The exchange hands back the value in force before, which lets guards nest; they must end in
// reverse order, or an outer value is restored too early. The override is shared by all threads.
ScopedMemoryBudget::ScopedMemoryBudget(std::size_t bytes) : previous_(g_override.exchange(bytes)) {}

ScopedMemoryBudget::~ScopedMemoryBudget() { g_override.store(previous_); }

}  // namespace rend
