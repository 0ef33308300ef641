#include "bench_memory.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace bench {
namespace {

constexpr std::string_view kChildFlag = "--child-action";
constexpr std::string_view kHighWaterField = "VmHWM:";

// This process's peak resident set in bytes, from /proc/self/status ("VmHWM:   123 kB").
//
// Not the child's ru_maxrss as wait4 reports it: posix_spawn starts the child in the parent's
// address space (vfork), and the kernel carries that address space's high-water mark over the
// exec into the child's ru_maxrss, so the child would report at least the parent's peak. VmHWM
// belongs to the address space the exec created.
std::optional<std::uint64_t> own_peak_rss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(kHighWaterField)) continue;
    std::size_t pos = kHighWaterField.size();
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::uint64_t kilobytes = 0;
    const auto [end, error] =
        std::from_chars(line.data() + pos, line.data() + line.size(), kilobytes);
    if (error != std::errc()) return std::nullopt;
    return kilobytes * 1024;
  }
  return std::nullopt;
}

// Reads everything from `fd` (the child's standard output) and closes it.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

std::optional<int> run_child_action(int argc, char** argv,
                                    std::span<const NamedChildAction> actions) {
  if (argc != 4 || argv[1] != kChildFlag) return std::nullopt;
  for (const NamedChildAction& entry : actions) {
    if (entry.name != argv[2]) continue;
    const int exit_code = entry.action(argv[3]);
    if (exit_code != 0) return exit_code;
    const auto peak = own_peak_rss();
    if (!peak) return 1;
    // The last line of the child's output is its peak, for child_peak_rss.
    std::printf("\n%llu\n", static_cast<unsigned long long>(*peak));
    return 0;
  }
  return 2;
}

std::optional<std::uint64_t> child_peak_rss(std::string_view name, const std::string& argument) {
  std::string program = "/proc/self/exe";
  std::string flag(kChildFlag);
  std::string action(name);
  std::string arg = argument;
  char* child_argv[] = {program.data(), flag.data(), action.data(), arg.data(), nullptr};
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t file_actions;
  posix_spawn_file_actions_init(&file_actions);
  posix_spawn_file_actions_adddup2(&file_actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&file_actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &file_actions, nullptr, child_argv, environ);
  posix_spawn_file_actions_destroy(&file_actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  const std::string output = read_all(pipe_fds[0]);
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::string_view text = output;
  while (text.ends_with('\n')) text.remove_suffix(1);
  text = text.substr(text.rfind('\n') + 1);  // npos + 1 is 0: the whole text
  std::uint64_t peak = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), peak);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return peak;
}

}  // namespace bench
