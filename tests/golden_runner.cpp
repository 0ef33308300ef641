// Runs golden request cases (format in tests/README.md). Arguments: the fixtures folder, then one
// or more .test files or folders (searched recursively). Exit code 0 when every case passes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "processor/entry.h"

namespace fs = std::filesystem;

namespace {

struct Counts {
  int passed = 0;
  int failed = 0;
};

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string read_file(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string hex_bytes(std::string_view hex) {
  std::string bytes;
  std::string digits;
  for (const char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return bytes;
}

// Whether `got` is `want` with every "$UINT" in `want` standing for one or more digits (for values
// that differ from run to run, such as file times).
bool reply_matches(std::string_view want, std::string_view got) {
  constexpr std::string_view kUint = "$UINT";
  const std::size_t mark = want.find(kUint);
  if (mark == std::string_view::npos) return want == got;
  if (got.substr(0, mark) != want.substr(0, mark)) return false;
  std::size_t digits = mark;
  while (digits < got.size() && got[digits] >= '0' && got[digits] <= '9') ++digits;
  return digits > mark && reply_matches(want.substr(mark + kUint.size()), got.substr(digits));
}

class CaseFile {
 public:
  CaseFile(fs::path file, fs::path fixtures)
      : file_(std::move(file)), fixtures_(std::move(fixtures)) {}

  Counts run() {
    std::string pattern = (fs::temp_directory_path() / "golden-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      report(0, "cannot create a temporary folder");
      return counts_;
    }
    dir_ = pattern;
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "home");
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);

    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
    while (at_ < lines_.size()) step();

    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    return counts_;
  }

 private:
  std::string expand(std::string text) const {
    text = replace_all(std::move(text), "$DIR", dir_.string());
    return replace_all(std::move(text), "$FIXTURES", fixtures_.string());
  }

  void report(std::size_t line_no, const std::string& what) {
    ++counts_.failed;
    std::cerr << file_.string() << ":" << line_no << ": " << what << "\n";
  }

  // The lines up to a line "end", each followed by LF (or joined, for writeraw).
  std::string block(bool trailing_newline) {
    std::string content;
    bool first = true;
    while (at_ < lines_.size() && lines_[at_] != "end") {
      if (!trailing_newline && !first) content += '\n';
      content += expand(lines_[at_++]);
      if (trailing_newline) content += '\n';
      first = false;
    }
    ++at_;  // the "end" line
    return content;
  }

  void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
  }

  void check(std::size_t line_no, const fs::path& path, const std::string& want) {
    bool ok = false;
    const std::string got = read_file(path, ok);
    if (!ok) {
      report(line_no, "missing file " + path.string());
    } else if (got != want) {
      report(line_no, "file " + path.string() + " differs\n--- want\n" + want + "--- got\n" + got);
    } else {
      ++counts_.passed;
    }
  }

  void step() {
    const std::size_t line_no = at_ + 1;
    const std::string line = lines_[at_++];
    if (line.empty() || line.starts_with("#")) return;
    const auto argument = [&](std::string_view directive) {
      return expand(line.substr(directive.size()));
    };
    if (line.starts_with("write ")) return write(dir_ / argument("write "), block(true));
    if (line.starts_with("writeraw ")) return write(dir_ / argument("writeraw "), block(false));
    if (line.starts_with("writehex ")) {
      const std::string rest = argument("writehex ");
      const std::size_t space = rest.find(' ');
      return write(dir_ / rest.substr(0, space),
                   space == std::string::npos ? "" : hex_bytes(rest.substr(space + 1)));
    }
    if (line.starts_with("copy ")) {
      const std::string rest = argument("copy ");
      const std::size_t space = rest.find(' ');
      const fs::path target = dir_ / rest.substr(space + 1);
      fs::create_directories(target.parent_path());
      fs::copy_file(rest.substr(0, space), target, fs::copy_options::overwrite_existing);
      return;
    }
    if (line.starts_with("check ")) {
      const fs::path path = dir_ / argument("check ");
      return check(line_no, path, block(true));
    }
    if (line.starts_with("checkraw ")) {
      const fs::path path = dir_ / argument("checkraw ");
      return check(line_no, path, block(false));
    }
    if (line.starts_with("checkhex ")) {
      const std::string rest = argument("checkhex ");
      const std::size_t space = rest.find(' ');
      return check(line_no, dir_ / rest.substr(0, space),
                   space == std::string::npos ? "" : hex_bytes(rest.substr(space + 1)));
    }
    if (line.starts_with("absent ")) {
      const fs::path path = dir_ / argument("absent ");
      if (fs::exists(path)) return report(line_no, "file should not exist: " + path.string());
      ++counts_.passed;
      return;
    }
    const std::string request = line.starts_with("raw ") || line == "raw"
                                    ? expand(line.size() > 4 ? line.substr(4) : "")
                                    : expand(line);
    if (at_ + 1 >= lines_.size() + 1 || at_ >= lines_.size() || lines_[at_] != "----") {
      return report(line_no, "a request must be followed by ---- and the expected reply");
    }
    const std::string want = at_ + 1 < lines_.size() ? expand(lines_[at_ + 1]) : "";
    at_ += 2;
    const std::string got = rend::handle_request(state_, request);
    if (!reply_matches(want, got)) {
      report(line_no, "reply differs\n  request: " + request + "\n  want:    " + want +
                          "\n  got:     " + got);
    } else {
      ++counts_.passed;
    }
  }

  fs::path file_;
  fs::path fixtures_;
  fs::path dir_;
  std::vector<std::string> lines_;
  std::size_t at_ = 0;
  std::optional<rend::MasterState> state_;
  Counts counts_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: golden_runner FIXTURES_DIR CASES...\n";
    return 2;
  }
  const fs::path fixtures = fs::absolute(argv[1]);
  std::vector<fs::path> files;
  for (int arg = 2; arg < argc; ++arg) {
    const fs::path path = fs::absolute(argv[arg]);
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.path().extension() == ".test") files.push_back(entry.path());
      }
    } else {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  Counts total;
  for (const fs::path& file : files) {
    const Counts counts = CaseFile(file, fixtures).run();
    total.passed += counts.passed;
    total.failed += counts.failed;
  }
  std::cout << total.passed << " passed, " << total.failed << " failed\n";
  return total.failed == 0 && total.passed > 0 ? 0 : 1;
}
