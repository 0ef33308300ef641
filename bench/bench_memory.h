#pragma once
// Peak memory of one piece of work, measured in a fresh process so that nothing the benchmark did
// before (other workloads, earlier iterations, the allocator's cache) counts.
//
// A benchmark program that wants it calls run_child_action first thing in main(); a benchmark
// then calls child_peak_rss("name", argument), which runs the same program again as
// `program --child-action name argument`, waits for it and returns the child's peak resident set.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bench {

// Work to run in the child: returns its exit code (0 for success).
using ChildAction = int (*)(std::string_view argument);

struct NamedChildAction {
  std::string_view name;
  ChildAction action;
};

// When the command line asks for a child action, runs it and returns its exit code; otherwise
// nothing (the program goes on as a benchmark).
std::optional<int> run_child_action(int argc, char** argv,
                                    std::span<const NamedChildAction> actions);

// The peak resident set of the child in bytes (which the child reports on its standard output
// when its action succeeded), or nothing when it could not be started or did not exit with 0.
std::optional<std::uint64_t> child_peak_rss(std::string_view name, const std::string& argument);

}  // namespace bench
