#include "load/loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/test_folder.h"
#include "workbook/test_books.h"

namespace rend {
namespace {

// A path that keeps turning from a regular file into a FIFO and back: a check of the path before
// opening it (or an open by a library after it) may meet the FIFO, whose open waits for a writer
// for good. Files are opened without waiting and checked once open, so every load answers.
class FlippingPath : public TempFolderTest {};
TEST_F(FlippingPath, LoadsNeverWaitForAWriter) {
  const std::filesystem::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<int> loads{0};
  std::atomic<bool> done{false};
  std::atomic<bool> stuck{false};
  for (const char* name : {"flip.xlsx", "flip.csv", "flip.xls"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir_ / name;
    done = false;
    std::thread flipper([&] {
      int seen = -1;
      auto since = std::chrono::steady_clock::now();
      while (!done) {
        std::ofstream(dir_ / "file") << "a\n1\n";
        ::rename((dir_ / "file").c_str(), path.c_str());
        ::link(fifo.c_str(), (dir_ / "link").c_str());  // always the same FIFO
        ::rename((dir_ / "link").c_str(), path.c_str());
        if (loads != seen) {
          seen = loads;
          since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(10)) {
          stuck = true;  // a load waits in open(): a writer lets it go
          const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (writer >= 0) ::close(writer);
        }
      }
    });
    for (int attempt = 0; attempt < 2000; ++attempt) {
      (void)load_table(path);
      ++loads;
    }
    done = true;
    flipper.join();
    EXPECT_FALSE(stuck);
  }
}

// A workbook that does not open says why when it can: password protection (an encrypted package
// whatever the extension names, an xls with FILEPASS); damage stays "Cannot open Excel file".
class LoaderMessages : public TempFolderTest {};
TEST_F(LoaderMessages, PasswordProtectedWorkbooks) {
  const std::string encrypted = testing::compound_file_of(
      {{"EncryptionInfo", std::string(300, 'k')}, {"EncryptedPackage", std::string(2000, 'p')}});
  const std::string file_pass = testing::compound_file_of(
      {{"Workbook", testing::biff_globals_with(testing::biff_file_pass())}});
  const std::string truncated =
      testing::compound_file_of({{"Workbook", testing::biff_globals_with("").substr(0, 20)}});
  const struct {
    std::string name;
    std::string bytes;
    std::string message;  // "" for "Cannot open Excel file: " and the path
  } cases[] = {
      {"book.xlsx", encrypted, "File is password-protected: book.xlsx"},
      {"book.xlsm", encrypted, "File is password-protected: book.xlsm"},
      {"book.xlsb", encrypted, "File is password-protected: book.xlsb"},
      {"book.xls", file_pass, "File is password-protected: book.xls"},
      {"damaged.xls", truncated, ""},
      {"damaged.xlsx", truncated, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::filesystem::path path = dir_ / test.name;
    std::ofstream(path, std::ios::binary) << test.bytes;
    for (const std::optional<std::string_view> sheet :
         {std::optional<std::string_view>(), std::optional<std::string_view>("S")}) {
      const Result<LoadedTable> table = load_table(path, sheet);
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message,
                test.message.empty() ? "Cannot open Excel file: " + path.string() : test.message);
    }
  }
}

}  // namespace
}  // namespace rend
