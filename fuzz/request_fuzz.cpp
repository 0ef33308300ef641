// Arbitrary text as requests to the back end. Each line of the input is one request text, and the
// lines run in order on one master state, so that a load can be followed by the requests that
// need a loaded file. Every input starts from an empty state in a fresh, private folder holding
// two small data files (data.csv, data.tsv); that folder is also HOME and XDG_DATA_HOME.
//
// Requests may name files to read and write. So that nothing outside the private folder is ever
// touched, an input that could name a path with a folder in it (a '/' written plainly or as a JSON
// escape) is not run.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "processor/entry.h"

namespace {

// At most this many requests of one input run (more adds time, not depth).
constexpr std::size_t kMaxRequests = 16;

constexpr std::string_view kDataCsv =
    "id,name,price,when,note\n"
    "1,alder,1.5,2024-01-31,\"a, b\"\n"
    "2,birch,-2,31.01.2024,\n"
    "3,cedar,x,01/31/2024,\"line\nbreak \"\"quoted\"\"\"\n"
    "4,,1e3,,plain\n"
    "\n"
    "5,elm,0.1,2024-02-29,last\n";
constexpr std::string_view kDataTsv = "a\tb\tc\n1\tx\t2024-01-01\n2\ty\t\n3\t\t2024-12-31\n";

std::filesystem::path& work_dir() {
  static std::filesystem::path dir;
  return dir;
}

void remove_work_dir() { std::filesystem::remove_all(work_dir()); }

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Empties the folder (whatever the last input saved there) and lays the data files anew.
void reset_work_dir() {
  for (const auto& entry : std::filesystem::directory_iterator(work_dir())) {
    std::filesystem::remove_all(entry.path());
  }
  write_file(work_dir() / "data.csv", kDataCsv);
  write_file(work_dir() / "data.tsv", kDataTsv);
}

// True when the text holds '/', or a JSON escape that stands for it: "\/" or "\u002f".
bool may_name_a_folder(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '/') return true;
    if (text[pos] != '\\' || pos + 1 >= text.size()) continue;
    if (text[pos + 1] == '/') return true;
    const std::string_view escape = text.substr(pos + 1, 5);
    if (escape == "u002f" || escape == "u002F") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "request-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  work_dir() = pattern;
  std::atexit(remove_work_dir);
  std::filesystem::current_path(work_dir());
  ::setenv("HOME", pattern.c_str(), 1);
  ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (may_name_a_folder(input)) return -1;  // not added to the corpus
  reset_work_dir();
  std::optional<rend::MasterState> state;
  std::size_t start = 0;
  for (std::size_t request_idx = 0; request_idx < kMaxRequests && start <= input.size();
       ++request_idx) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string reply = rend::handle_request(state, input.substr(start, end - start));
    if (reply.empty() || reply.front() != '{') std::abort();
    start = end + 1;
  }
  return 0;
}
