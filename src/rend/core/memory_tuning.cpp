#include "core/memory_tuning.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#endif

namespace rend {
namespace {

#if defined(__GLIBC__)
constexpr int kMiB = 1 << 20;
// The largest threshold glibc accepts on 64-bit systems (half its 64 MiB arena heap); larger
// blocks are mapped whatever we ask.
constexpr int kMmapThreshold = 32 * kMiB;
// Address space the heap grows by at start-up, marked for huge pages; untouched pages cost no
// memory.
constexpr int kHugeHeap = 1024 * kMiB;
// Free memory at the top of the heap kept mapped before the C library trims it: more than the
// reservation, so that the marked range is never given back (growing into it again would map it
// without the mark).
constexpr int kTrimThreshold = kHugeHeap + 64 * kMiB;
// Extra space requested whenever the heap grows beyond the reservation.
constexpr int kTopPad = 64 * kMiB;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} * kMiB;
constexpr std::size_t kProbeExtra = 4096;

// Grows the heap by the reservation at once and asks the kernel for transparent huge pages over
// the range it grew into: a page fault then maps 2 MiB instead of 4 KiB, and big arrays take far
// fewer TLB entries. Nothing is marked unless the heap really grew by the reservation (it does
// not where a sanitizer's allocator or a mapped block serves the probe).
void reserve_huge_page_heap() {
  const auto old_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, kHugeHeap);
  // A block just larger than the free top of the heap makes it grow (by the block plus the pad).
  void* const probe = std::malloc(mallinfo2().keepcost + kProbeExtra);
  // The compiler may drop a malloc whose block is never used; this makes it used.
  __asm__ volatile("" : : "r"(probe) : "memory");
  mallopt(M_TOP_PAD, kTopPad);
  const auto new_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (old_end != static_cast<std::uintptr_t>(-1) && new_end > old_end &&
      new_end - old_end >= kHugeHeap) {
    const std::uintptr_t first = (old_end + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = new_end & ~(kHugePage - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  std::free(probe);
}

void apply_settings() {
  // Setting these turns off glibc's own sliding thresholds, which only follow blocks that were
  // already mapped and unmapped once.
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
  // Requests run one at a time on whichever worker thread delivers them; one heap for all of
  // them means what one request frees, the next one reuses.
  mallopt(M_ARENA_MAX, 1);
  reserve_huge_page_heap();
}

std::atomic<bool> g_tuned{false};
#endif

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  static const bool tuned = [] {
    apply_settings();
    g_tuned = true;
    return true;
  }();
  (void)tuned;
#endif
}

void advise_huge_pages(const void* data, std::size_t bytes) {
#if defined(__linux__)
  constexpr std::uintptr_t kHugePageSize = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageSize - 1) & ~(kHugePageSize - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageSize - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
  // Trimming shrank the heap below the marked range; growing back into it would map small pages.
  if (g_tuned) reserve_huge_page_heap();
#endif
}

}  // namespace rend
