// Runs golden request cases (format in tests/README.md). Arguments: the fixtures folder, then one
// or more .test files or folders (searched recursively). Exit code 0 when every case passes.
// With --rewrite first, every expected reply is written back in the canonical layout, and a reply
// that differs is replaced by the actual one; the files are then to be read in a diff and
// committed.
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

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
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

// --- replies as laid out in a case file
// -----------------------------------------------------------
//
// An expected reply is JSON in which whitespace outside strings does not count, so it may span
// lines. Every token keeps its bytes: a string keeps its escapes, a number its digits ("1.0" is not
// "1"), and the compact form is compared byte for byte with the reply. One addition: an array of
// objects that all have the same keys may be written as rows, a header line of the keys and one
// line of values per object:
//
//   "rows": [
//     | "id" | "name"  |
//     | 1.0  | "apple" |
//   ]
//
// stands for "rows":[{"id":1.0,"name":"apple"}].

struct Value {
  enum class Kind { kToken, kObject, kArray };
  Kind kind = Kind::kToken;
  std::string token;  // a string with its quotes and escapes, a number, true, false, null, $UINT
  std::vector<std::pair<std::string, Value>> items;  // members (key token, value) or elements
};

class ValueReader {
 public:
  // `text` must outlive the reader.
  explicit ValueReader(std::string_view text) : text_(text) {}

  // The one value the text holds, or nullopt with error() saying where it goes wrong.
  std::optional<Value> read() {
    Value value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_space();
    if (at_ < text_.size()) return fail("text after the value"), std::nullopt;
    return value;
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr int kMaxDepth = 256;

  bool fail(const std::string& what) {
    const std::size_t line = 1 + std::count(text_.begin(), text_.begin() + at_, '\n');
    error_ = what + " (line " + std::to_string(line) + " of the reply)";
    return false;
  }

  void skip_space(bool newlines = true) {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' ||
                                  (newlines && text_[at_] == '\n'))) {
      ++at_;
    }
  }

  bool at(char c) const { return at_ < text_.size() && text_[at_] == c; }

  bool expect(char c) {
    skip_space();
    if (!at(c)) return fail(std::string("expected '") + c + "'");
    ++at_;
    return true;
  }

  bool read_string(std::string& out) {
    if (!at('"')) return fail("expected a string");
    const std::size_t start = at_++;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    if (at_ >= text_.size()) return fail("a string without its closing quote");
    out = text_.substr(start, ++at_ - start);
    return true;
  }

  bool read_value(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    skip_space();
    if (at_ >= text_.size()) return fail("expected a value");
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      out.kind = c == '{' ? Value::Kind::kObject : Value::Kind::kArray;
      ++at_;
      skip_space();
      if (c == '[' && at('|')) return read_rows(out, depth) && expect(']');
      if (at(close)) return ++at_, true;
      while (true) {
        auto& item = out.items.emplace_back();
        if (c == '{' && !(read_string(item.first) && expect(':'))) return false;
        if (!read_value(item.second, depth + 1)) return false;
        skip_space();
        if (at(close)) return ++at_, true;
        if (!at(',')) return fail(std::string("expected ',' or '") + close + "'");
        ++at_;
        skip_space();
      }
    }
    if (c == '"') return read_string(out.token);
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n,:[]{}|\"").find(text_[at_]) == std::string_view::npos) {
      ++at_;
    }
    if (at_ == start) return fail(std::string("unexpected '") + c + "'");
    out.token = text_.substr(start, at_ - start);
    return true;
  }

  // One line "| a | b |": its cells, each read by `cell`.
  template <typename Cell>
  bool read_row(Cell cell) {
    ++at_;  // the opening bar
    while (true) {
      skip_space(false);
      if (at_ >= text_.size() || at('\n')) return true;
      if (!cell()) return false;
      skip_space(false);
      if (!at('|')) return fail("expected '|' after a cell");
      ++at_;
    }
  }

  bool read_rows(Value& array, int depth) {
    std::vector<std::string> keys;
    if (!read_row([&] { return read_string(keys.emplace_back()); })) return false;
    if (keys.empty()) return fail("rows without a header of keys");
    skip_space();
    while (at('|')) {
      Value& row = array.items.emplace_back().second;
      row.kind = Value::Kind::kObject;
      const bool read = read_row([&] {
        if (row.items.size() == keys.size()) return fail("a row with more cells than the header");
        auto& member = row.items.emplace_back(keys[row.items.size()], Value{});
        return read_value(member.second, depth + 2);
      });
      if (!read) return false;
      if (row.items.size() != keys.size()) return fail("a row with fewer cells than the header");
      skip_space();
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

void append_compact(const Value& value, std::string& out) {
  if (value.kind == Value::Kind::kToken) {
    out += value.token;
    return;
  }
  const bool object = value.kind == Value::Kind::kObject;
  out += object ? '{' : '[';
  for (std::size_t index = 0; index < value.items.size(); ++index) {
    if (index > 0) out += ',';
    if (object) out += value.items[index].first + ':';
    append_compact(value.items[index].second, out);
  }
  out += object ? '}' : ']';
}

std::string compact(const Value& value) {
  std::string out;
  append_compact(value, out);
  return out;
}

// The layout --rewrite writes: a value that fits in the line stays on it, objects and arrays that
// do not take a line per item (as many as fit when the items are plain values), and arrays of two
// or more like objects become rows where those are not too wide.
class Layout {
 public:
  static std::string render(const Value& value) {
    std::string out;
    Layout(out).write(value, 0, 0);
    return out;
  }

 private:
  static constexpr std::size_t kWidth = 100;
  static constexpr std::size_t kMaxCell = 60;
  static constexpr std::size_t kMaxRowsLine = 200;  // wider rows are objects again

  explicit Layout(std::string& out) : out_(out) {}

  static std::string one_line(const Value& value) {
    if (value.kind == Value::Kind::kToken) return value.token;
    const bool object = value.kind == Value::Kind::kObject;
    std::string text(1, object ? '{' : '[');
    for (std::size_t index = 0; index < value.items.size(); ++index) {
      if (index > 0) text += ", ";
      if (object) text += value.items[index].first + ": ";
      text += one_line(value.items[index].second);
    }
    return text + (object ? '}' : ']');
  }

  // Characters as a reader sees them (UTF-8 continuation bytes take no column).
  static std::size_t width(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  }

  static bool fits_rows(const Value& value) {
    if (value.kind != Value::Kind::kArray || value.items.empty()) return false;
    const Value& first = value.items.front().second;
    if (first.kind != Value::Kind::kObject || first.items.empty()) return false;
    std::vector<std::size_t> widths(first.items.size());
    for (const auto& [unused, row] : value.items) {
      if (row.kind != Value::Kind::kObject || row.items.size() != first.items.size()) return false;
      for (std::size_t col = 0; col < row.items.size(); ++col) {
        if (row.items[col].first != first.items[col].first) return false;
        const std::string cell = one_line(row.items[col].second);
        if (has_rows(row.items[col].second) || cell.size() > kMaxCell) return false;
        widths[col] = std::max({widths[col], width(cell), width(row.items[col].first)});
      }
    }
    std::size_t line = 1;
    for (const std::size_t cell : widths) line += cell + 3;
    return line <= kMaxRowsLine;
  }

  static bool has_rows(const Value& value) {
    if (value.items.size() >= 2 && fits_rows(value)) return true;
    return std::any_of(value.items.begin(), value.items.end(),
                       [](const auto& item) { return has_rows(item.second); });
  }

  void new_line(std::size_t indent) { out_ += '\n' + std::string(indent, ' '); }

  // Writes `value` where the current line already holds `used` columns, its items at `indent`.
  // An object that is an array's item is a row of sorts: its members fill lines like values.
  void write(const Value& value, std::size_t indent, std::size_t used, bool item = false) {
    const std::string line = one_line(value);
    const bool rows = fits_rows(value);
    if (value.kind == Value::Kind::kToken || value.items.empty() ||
        (!has_rows(value) && used + width(line) + 1 <= kWidth)) {
      out_ += line;
    } else if (rows) {
      write_rows(value, indent + 2);
      new_line(indent);
      out_ += ']';
    } else if (all_tokens(value) && (item || value.kind == Value::Kind::kArray)) {
      write_filled(value, indent + 2);
    } else {
      const bool object = value.kind == Value::Kind::kObject;
      out_ += object ? '{' : '[';
      for (std::size_t index = 0; index < value.items.size(); ++index) {
        new_line(indent + 2);
        std::size_t at = indent + 2;
        if (object) {
          out_ += value.items[index].first + ": ";
          at += width(value.items[index].first) + 2;
        }
        write(value.items[index].second, indent + 2, at, !object);
        if (index + 1 < value.items.size()) out_ += ',';
      }
      new_line(indent);
      out_ += object ? '}' : ']';
    }
  }

  static bool all_tokens(const Value& value) {
    return std::all_of(value.items.begin(), value.items.end(),
                       [](const auto& item) { return item.second.kind == Value::Kind::kToken; });
  }

  // Items that are all tokens: as many on each line as fit.
  void write_filled(const Value& value, std::size_t indent) {
    const bool object = value.kind == Value::Kind::kObject;
    out_ += object ? '{' : '[';
    std::size_t used = kWidth;
    for (std::size_t index = 0; index < value.items.size(); ++index) {
      const auto& [key, item] = value.items[index];
      const std::string text = object ? key + ": " + item.token : item.token;
      const bool last = index + 1 == value.items.size();
      const std::size_t needed = 1 + width(text) + (last ? 0 : 1);
      if (used + needed > kWidth) {
        new_line(indent);
        used = indent;
      } else {
        out_ += ' ';
        ++used;
      }
      out_ += text;
      if (!last) out_ += ',';
      used += needed - 1;
    }
    new_line(indent - 2);
    out_ += object ? '}' : ']';
  }

  void write_rows(const Value& value, std::size_t indent) {
    std::vector<std::vector<std::string>> table(1);
    for (const auto& [key, unused] : value.items.front().second.items) table[0].push_back(key);
    for (const auto& [unused, row] : value.items) {
      auto& cells = table.emplace_back();
      for (const auto& [key, cell] : row.items) cells.push_back(one_line(cell));
    }
    std::vector<std::size_t> widths(table[0].size());
    for (const auto& cells : table) {
      for (std::size_t col = 0; col < cells.size(); ++col) {
        widths[col] = std::max(widths[col], width(cells[col]));
      }
    }
    out_ += '[';
    for (const auto& cells : table) {
      new_line(indent);
      for (std::size_t col = 0; col < cells.size(); ++col) {
        out_ += "| " + cells[col] + std::string(widths[col] - width(cells[col]) + 1, ' ');
      }
      out_ += '|';
    }
  }

  std::string& out_;
};

// `got` cut down to the keys `want` names (objects at any depth; arrays item by item).
Value project(const Value& want, const Value& got) {
  if (want.kind != got.kind || want.kind == Value::Kind::kToken) return got;
  Value out;
  out.kind = got.kind;
  if (got.kind == Value::Kind::kArray) {
    if (want.items.size() != got.items.size()) return got;
    for (std::size_t index = 0; index < got.items.size(); ++index) {
      out.items.emplace_back("", project(want.items[index].second, got.items[index].second));
    }
    return out;
  }
  for (const auto& [key, wanted] : want.items) {
    const auto found = std::find_if(got.items.begin(), got.items.end(),
                                    [&](const auto& item) { return item.first == key; });
    if (found != got.items.end()) out.items.emplace_back(key, project(wanted, found->second));
  }
  return out;
}

// A line diff of two layouts (longest common subsequence), with a few lines of context around
// each change; a want line matches a got line as a whole reply would ($UINT).
std::string line_diff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  constexpr std::size_t kContext = 2;
  const std::size_t rows = want.size();
  const std::size_t cols = got.size();
  std::vector<std::vector<unsigned>> common(rows + 1, std::vector<unsigned>(cols + 1, 0));
  for (std::size_t w = rows; w-- > 0;) {
    for (std::size_t g = cols; g-- > 0;) {
      common[w][g] = reply_matches(want[w], got[g]) ? common[w + 1][g + 1] + 1
                                                    : std::max(common[w + 1][g], common[w][g + 1]);
    }
  }
  std::vector<std::pair<char, std::string>> script;
  std::size_t w = 0;
  std::size_t g = 0;
  while (w < rows || g < cols) {
    if (w < rows && g < cols && reply_matches(want[w], got[g])) {
      script.emplace_back(' ', want[w++]);
      ++g;
    } else if (w < rows && (g == cols || common[w + 1][g] >= common[w][g + 1])) {
      script.emplace_back('-', want[w++]);
    } else {
      script.emplace_back('+', got[g++]);
    }
  }
  std::string out = "  (- want, + got)\n";
  std::size_t shown_to = 0;
  for (std::size_t index = 0; index < script.size(); ++index) {
    const auto near_change = [&] {
      const std::size_t from = index >= kContext ? index - kContext : 0;
      const std::size_t to = std::min(script.size(), index + kContext + 1);
      for (std::size_t other = from; other < to; ++other) {
        if (script[other].first != ' ') return true;
      }
      return false;
    };
    if (!near_change()) continue;
    if (index > shown_to) out += "  ...\n";
    out += std::string("  ") + script[index].first + " " + script[index].second + "\n";
    shown_to = index + 1;
  }
  if (shown_to < script.size()) out += "  ...\n";
  out.pop_back();  // the report ends the line
  return out;
}

// Whether `got` has every key `want` names with the value given there (objects at any depth,
// arrays item by item); both with the temporary folder written as $DIR.
bool subset_matches(const Value& want, const Value& got) {
  if (want.kind != got.kind || want.kind == Value::Kind::kToken) {
    return reply_matches(compact(want), compact(got));
  }
  const bool array = want.kind == Value::Kind::kArray;
  if (array && want.items.size() != got.items.size()) return false;
  for (std::size_t index = 0; index < want.items.size(); ++index) {
    const auto& [key, wanted] = want.items[index];
    const auto found = array ? got.items.begin() + index
                             : std::find_if(got.items.begin(), got.items.end(),
                                            [&](const auto& item) { return item.first == key; });
    if (found == got.items.end() || !subset_matches(wanted, found->second)) return false;
  }
  return true;
}

class CaseFile {
 public:
  CaseFile(fs::path file, fs::path fixtures, bool rewrite)
      : file_(std::move(file)), fixtures_(std::move(fixtures)), rewrite_(rewrite) {}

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
    check_group();
    while (at_ < lines_.size()) step();

    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    if (rewrite_) write_back();
    return counts_;
  }

 private:
  static constexpr std::string_view kGroup = "# group: ";

  // An expected reply as it is to be written back: lines [first, end) become `text`.
  struct Edit {
    std::size_t first;
    std::size_t end;
    std::string text;
  };

  std::string expand(std::string text) const {
    text = replace_all(std::move(text), "$DIR", dir_.string());
    return replace_all(std::move(text), "$FIXTURES", fixtures_.string());
  }

  // The reverse of expand, for replies written back into the file.
  std::string unexpand(std::string text) const {
    text = replace_all(std::move(text), dir_.string(), "$DIR");
    return replace_all(std::move(text), fixtures_.string(), "$FIXTURES");
  }

  std::string group() const { return "[" + file_.parent_path().filename().string() + "]"; }

  // The header line names the file's group, which is the folder it is in.
  void check_group() {
    if (lines_.empty() || !lines_[0].starts_with(kGroup)) return;
    if (lines_[0].substr(kGroup.size()) != group()) {
      report(1, "the header names the group " + lines_[0].substr(kGroup.size()) +
                    " but the file is in " + group());
    }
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

  // The expected reply's lines from at_: the first line and, while brackets are open, the next
  // ones. Empty when the reply is missing or does not close before a blank line.
  std::optional<std::string> reply_text() {
    std::string text;
    int depth = 0;
    bool in_string = false;
    while (at_ < lines_.size() && !lines_[at_].empty()) {
      for (std::size_t pos = 0; pos < lines_[at_].size(); ++pos) {
        const char c = lines_[at_][pos];
        if (in_string) {
          if (c == '\\') ++pos;
          in_string = c != '"';
        } else {
          in_string = c == '"';
          depth += (c == '{' || c == '[') - (c == '}' || c == ']');
        }
      }
      text += lines_[at_++] + '\n';
      if (depth <= 0) return text;
    }
    return std::nullopt;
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
    const bool subset = at_ < lines_.size() && lines_[at_] == "---- subset";
    if (at_ >= lines_.size() || (lines_[at_] != "----" && !subset)) {
      return report(line_no, "a request must be followed by ---- and the expected reply");
    }
    const std::size_t first = ++at_;
    const std::optional<std::string> text = reply_text();
    if (!text) return report(first + 1, "the expected reply is missing or does not close");
    ValueReader reader(*text);
    const std::optional<Value> want = reader.read();
    if (!want) return report(first + 1, "the expected reply is not readable: " + reader.error());
    if (subset && want->items.empty()) return report(first + 1, "the subset names no key");
    compare(line_no, request, *want, subset, Edit{first, at_, {}});
  }

  // Compares the reply to `want` (whole, or only the keys it names), reports a difference as a
  // line diff of the two layouts, and notes what --rewrite writes back.
  void compare(std::size_t line_no, const std::string& request, const Value& want, bool subset,
               Edit edit) {
    const std::string got = rend::handle_request(state_, request);
    const std::string got_text = unexpand(got);
    const std::optional<Value> got_value = ValueReader(got_text).read();
    const bool same = subset ? got_value && subset_matches(want, *got_value)
                             : reply_matches(expand(compact(want)), got);
    if (same) {
      ++counts_.passed;
      edit.text = Layout::render(want);
    } else {
      const std::string shown =
          got_value ? Layout::render(subset ? project(want, *got_value) : *got_value) : got_text;
      if (rewrite_) {
        std::cerr << file_.string() << ":" << line_no << ": reply rewritten\n";
      } else {
        report(line_no, "reply differs\n  request: " + request + "\n" +
                            line_diff(split_lines(Layout::render(want)), split_lines(shown)));
      }
      edit.text = shown;
    }
    edits_.push_back(std::move(edit));
  }

  void write_back() {
    std::vector<std::string> out;
    if (lines_.empty() || !lines_[0].starts_with(kGroup))
      out.push_back(std::string(kGroup) + group());
    std::size_t line = 0;
    for (const Edit& edit : edits_) {
      out.insert(out.end(), lines_.begin() + line, lines_.begin() + edit.first);
      const std::vector<std::string> reply = split_lines(edit.text);
      out.insert(out.end(), reply.begin(), reply.end());
      line = edit.end;
      // A reply over several lines is set off from what follows.
      if (reply.size() > 1 && line < lines_.size() && !lines_[line].empty()) out.emplace_back();
    }
    out.insert(out.end(), lines_.begin() + line, lines_.end());
    if (out == lines_) return;
    std::ofstream file(file_, std::ios::binary);
    for (const std::string& text : out) file << text << '\n';
    std::cerr << "rewrote " << file_.string() << "\n";
  }

  fs::path file_;
  fs::path fixtures_;
  bool rewrite_;
  fs::path dir_;
  std::vector<std::string> lines_;
  std::size_t at_ = 0;
  std::optional<rend::MasterState> state_;
  std::vector<Edit> edits_;
  Counts counts_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool rewrite = argc > 1 && std::string_view(argv[1]) == "--rewrite";
  if (argc < 3 + rewrite) {
    std::cerr << "usage: golden_runner [--rewrite] FIXTURES_DIR CASES...\n";
    return 2;
  }
  const fs::path fixtures = fs::absolute(argv[1 + rewrite]);
  std::vector<fs::path> files;
  for (int arg = 2 + rewrite; arg < argc; ++arg) {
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
    const Counts counts = CaseFile(file, fixtures, rewrite).run();
    total.passed += counts.passed;
    total.failed += counts.failed;
  }
  std::cout << total.passed << " passed, " << total.failed << " failed\n";
  return total.failed == 0 && (total.passed > 0 || rewrite) ? 0 : 1;
}
