// Atomic replacement and the clean-up of what a killed writer leaves: a real writer process is
// killed while it holds its temporary file.
#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

// POSIX leaves declaring this to the program; the test copies it to build the child's environment.
extern char** environ;

namespace host {
namespace {

namespace fs = std::filesystem;

// Set only for the child process. It carries the path to write and also tells the writer test to
// run instead of skipping.
constexpr const char* kWriterTarget = "SORVEL_TEST_WRITER_TARGET";
constexpr std::string_view kWriting = "WRITING";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// An empty folder of the test's own.
fs::path fresh_folder(const std::string& name) {
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// For "sorvel" a match has 1 + 6 + 5 + 6 = 18 characters. Of the names refused here, only
// ".sorvel.tmp-a8Z-0q" has that length and fails on a character; the others already fail on
// length.
TEST(TemporaryName, IsExactlyTheWritersForm) {
  struct Case {
    const char* name;
    bool temporary;
  };
  for (const Case& c : {Case{".sorvel.tmp-a8Zk0q", true}, Case{".sorvel.tmp-AAAAAA", true},
                        Case{"sorvel.tmp-a8Zk0q", false}, Case{".sorvel.tmp-a8Zk0", false},
                        Case{".sorvel.tmp-a8Zk0q7", false}, Case{".sorvel.tmp-a8Zk0q.bak", false},
                        Case{".sorvel.tmp-a8Z-0q", false}, Case{".sorvelx.tmp-a8Zk0q", false},
                        Case{".sorvel-notes.tmp-a8Zk0q", false}, Case{".sorvel.tmp-notes", false},
                        Case{".other.tmp-a8Zk0q", false}}) {
    EXPECT_EQ(is_temporary_name(c.name, "sorvel"), c.temporary) << c.name;
  }
}

// Run only as the child of the next test: writes a large file and stops, holding its temporary,
// until it is killed.
TEST(AtomicFileWriter, HoldsItsTemporaryUntilKilled) {
  const char* target = std::getenv(kWriterTarget);
  if (target == nullptr) GTEST_SKIP() << "run by KilledWriterLeftoversGoAtTheNextClean";
  (void)write_file_atomically(target, std::string(8u << 20, 'x'), fs::perms(0755),
                              [](const fs::path&) -> Result<void> {
                                // The verify step runs after the content is written and before the
                                // rename, so this line tells the parent that the whole temporary
                                // exists and is locked.
                                std::printf("%s\n", kWriting.data());
                                // Standard output is a pipe here and therefore buffered; without
                                // the flush the parent would wait for the line until the sleep
                                // ends.
                                std::fflush(stdout);
                                // Bounds the child's life if the parent stops before killing it.
                                std::this_thread::sleep_for(std::chrono::minutes(2));
                                return fail("not killed");
                              });
  FAIL() << "the writer was not killed";
}

TEST(AtomicFile, KilledWriterLeftoversGoAtTheNextClean) {
  const fs::path folder = fresh_folder("sorvel-atomic");
  const fs::path target = folder / "sorvel";
  std::ofstream(target) << "program";
  // Files that look alike but are not the writer's, and a leftover of an earlier kill.
  const std::set<std::string> bystanders = {".sorvel.tmp-notes",  ".sorvel-notes.tmp-a8Zk0q",
                                            "sorvel.tmp-a8Zk0q",  ".sorvel.tmp-a8Zk0q.bak",
                                            ".sorvel.tmp-LINKED", ".sorvel.tmp-FOLDER"};
  // EARLY1 is the only one of these files missing from the bystanders: it has the right form and
  // nobody locks it, so it must go.
  for (const char* name : {".sorvel.tmp-notes", ".sorvel-notes.tmp-a8Zk0q", "sorvel.tmp-a8Zk0q",
                           ".sorvel.tmp-a8Zk0q.bak", ".sorvel.tmp-EARLY1"}) {
    std::ofstream(folder / name) << "keep";
  }
  fs::create_symlink(target, folder / ".sorvel.tmp-LINKED");
  fs::create_directory(folder / ".sorvel.tmp-FOLDER");

  // A writer in another process, stopped while it holds its temporary.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  // The child's standard output becomes the pipe's write end; it has no use for the read end.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string filter = "--gtest_filter=AtomicFileWriter.HoldsItsTemporaryUntilKilled";
  std::string env_target = std::string(kWriterTarget) + "=" + target.string();
  std::vector<char*> env;
  // The child gets the parent's environment plus the target. The array holds pointers only, so
  // env_target must live until the spawn.
  for (char** item = environ; *item != nullptr; ++item) env.push_back(*item);
  env.push_back(env_target.data());
  env.push_back(nullptr);
  char self[] = "/proc/self/exe";
  // The test program starts itself again, with a filter that keeps the child to the writer test.
  char* argv[] = {self, filter.data(), nullptr};
  pid_t writer = 0;
  ASSERT_EQ(posix_spawn(&writer, self, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* from_writer = ::fdopen(out[0], "r");
  char line[512];
  bool writing = false;
  // Skips the test framework's own output before the marker. As the parent has closed its write
  // end, a child that dies early ends the loop with end of file instead of blocking it.
  while (!writing && std::fgets(line, sizeof line, from_writer) != nullptr) {
    writing = std::string_view(line).starts_with(kWriting);
  }
  ASSERT_TRUE(writing) << "the writer did not start";

  // The running writer's temporary stays; the earlier leftover goes.
  EXPECT_EQ(remove_stale_temporaries(target), 1);
  std::set<std::string> during = names_in(folder);
  EXPECT_FALSE(during.contains(".sorvel.tmp-EARLY1"));
  std::string held;
  for (const std::string& name : during) {
    // The link and the folder pass the name check too, so the bystanders are excluded to find the
    // writer's file.
    if (is_temporary_name(name, "sorvel") && !bystanders.contains(name)) held = name;
  }
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(fs::file_size(folder / held), 8u << 20);

  ::kill(writer, SIGKILL);
  // Waiting comes before the next clean-up: once the child is reaped its descriptors are closed
  // and its lock is gone.
  int status = 0;
  ::waitpid(writer, &status, 0);
  std::fclose(from_writer);
  // The same file that was kept a moment ago is now a leftover, and the only one.
  EXPECT_EQ(remove_stale_temporaries(target), 1);
  std::set<std::string> expected = bystanders;
  // The target is still there because the writer was killed before its rename.
  expected.insert("sorvel");
  EXPECT_EQ(names_in(folder), expected);
  fs::remove_all(folder);
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  const fs::path folder = fresh_folder("sorvel-replace");
  const fs::path target = folder / "settings.json";
  ASSERT_TRUE(write_file_atomically(target, "{}"));
  auto refused = write_file_atomically(target, "[]", fs::perms(0644),
                                       [](const fs::path&) -> Result<void> { return fail("no"); });
  // An error from verify comes back unchanged, without the "Cannot write" prefix of other
  // failures.
  EXPECT_EQ(refused.error(), "no");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
  // Neither the successful write nor the refused one leaves its temporary behind.
  EXPECT_EQ(names_in(folder), std::set<std::string>{"settings.json"});
  fs::remove_all(folder);
}

}  // namespace
}  // namespace host
