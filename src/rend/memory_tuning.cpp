#include "memory_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rend {
namespace {

constexpr int kMiB = 1 << 20;
// The largest threshold glibc accepts on 64-bit systems (half its 64 MiB arena heap); larger
// blocks are mapped whatever we ask.
constexpr int kMmapThreshold = 32 * kMiB;
// Free memory at the top of the heap kept mapped before the C library trims it.
constexpr int kTrimThreshold = 512 * kMiB;
// Extra space requested whenever the heap grows, so that growing is rare.
constexpr int kTopPad = 64 * kMiB;

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  // Setting these turns off glibc's own sliding thresholds, which only follow blocks that were
  // already mapped and unmapped once.
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
  // Requests run one at a time on whichever worker thread delivers them; one heap for all of
  // them means what one request frees, the next one reuses.
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace rend
