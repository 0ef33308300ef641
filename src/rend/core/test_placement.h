#pragma once
// Placements that record their steps, for the tests of what syncs and renames a finished file:
// point `steps` at a Steps, pass kFakeCalls where the system calls would go.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/file_io.h"

namespace rend::testing {

// The steps a placement took, and the steps made to fail, each with its error number.
struct Steps {
  std::vector<std::string> taken;
  std::map<std::string, int> failing;
};
inline Steps* steps = nullptr;

inline int take(const char* step) {
  steps->taken.emplace_back(step);
  const auto failing = steps->failing.find(step);
  if (failing == steps->failing.end()) return 0;
  errno = failing->second;
  return -1;
}
inline int fake_sync(int fd) {
  struct stat info {};
  ::fstat(fd, &info);
  if (take(S_ISDIR(info.st_mode) ? "sync folder" : "sync file") != 0) return -1;
  return ::fsync(fd);
}
inline int fake_rename_no_replace(const char* from, const char* to) {
  if (take("rename without replacing") != 0) return -1;
  return kSystemPlacementCalls.rename_no_replace(from, to);
}
inline int fake_rename(const char* from, const char* to) {
  if (take("rename") != 0) return -1;
  return ::rename(from, to);
}
inline int fake_link(const char* from, const char* to) {
  if (take("link") != 0) return -1;
  return ::link(from, to);
}
inline constexpr PlacementCalls kFakeCalls = {fake_sync, fake_rename_no_replace, fake_rename,
                                              fake_link};

}  // namespace rend::testing
