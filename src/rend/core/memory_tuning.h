#pragma once
// Allocator settings for tables of millions of cells.
//
// A filter or sort over a large table allocates a few big blocks (masks, permutations, one new
// cell array per column) and frees them when the result replaces the previous table. By default
// the C library maps each block of more than 128 KiB afresh and unmaps it on release, and gives
// the top of the heap back as soon as it is free, so the next operation touches brand-new pages
// again: on a virtual machine each page fault costs tens of microseconds, which is more than the
// work itself for most operators. After tune_allocator():
// - blocks up to 32 MiB (a column of two million cells) come from one heap, shared by all threads,
//   and freed space stays mapped for the next operation;
// - the heap's first GiB is marked for transparent huge pages (where the kernel offers them only
//   on request), so one fault maps 2 MiB and big arrays need few TLB entries.
// The price: the process keeps its high-water mark of heap memory (up to about a GiB of it free)
// instead of returning it at once; peak memory stays the same.
#include <cstddef>

namespace rend {

// Call once at start-up, before any other thread runs. Does nothing where the C library has no
// such settings; later calls do nothing.
void tune_allocator();

// Marks the whole 2 MiB pages inside [data, data + bytes) for transparent huge pages, before they
// are first touched: filling a large block then takes a page fault per 2 MiB instead of per 4 KiB
// (on a virtual machine the faults cost more than the copy).
void advise_huge_pages(const void* data, std::size_t bytes);

// Gives the free heap memory back to the system (when the user closes the data, say) and, if
// tune_allocator() ran, marks a fresh reservation for huge pages again. Safe to call any time.
void release_free_memory();

}  // namespace rend
