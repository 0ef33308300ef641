#include "bench_memory.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace bench {
namespace {

constexpr std::string_view kChildFlag = "--child-action";

}  // namespace

std::optional<int> run_child_action(int argc, char** argv,
                                    std::span<const NamedChildAction> actions) {
  if (argc != 4 || argv[1] != kChildFlag) return std::nullopt;
  for (const NamedChildAction& entry : actions) {
    if (entry.name == argv[2]) return entry.action(argv[3]);
  }
  return 2;
}

std::optional<std::uint64_t> child_peak_rss(std::string_view name, const std::string& argument) {
  std::string program = "/proc/self/exe";
  std::string flag(kChildFlag);
  std::string action(name);
  std::string arg = argument;
  char* child_argv[] = {program.data(), flag.data(), action.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, child_argv, environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux reports kilobytes
}

}  // namespace bench
