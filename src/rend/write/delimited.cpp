// save_table and the delimited writer. The xlsx writer is in xlsx.cpp.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "core/ascii.h"
#include "core/cell_text.h"
#include "core/file_io.h"
#include "core/utf8.h"
#include "write/save.h"

namespace rend {
namespace {

// Delimited output is flushed to the file whenever this much is buffered. Larger than the usual
// 8 KiB: on a 100 MB result the number of write calls decides much of the time taken.
constexpr std::size_t kDelimitedBuffer = 64 * 1024;
// Temporary names are ".sorvel-" + 16 hexadecimal digits + ".tmp"; libzip writes an archive into
// "<its path>.XXXXXX" (six letters or digits) and renames that over it when done.
constexpr std::string_view kTempPrefix = ".sorvel-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempDigits = 16;
constexpr std::size_t kZipTempLetters = 6;

bool every_char(std::string_view text, bool (*test)(char)) {
  for (const char c : text) {
    if (!test(c)) return false;
  }
  return true;
}
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// For a name of our own temporary (".sorvel-0123456789abcdef.tmp"), that same name; for libzip's
// temporary beside one of ours (".sorvel-0123456789abcdef.tmp.Ab12Cd"), the name of ours, whose
// save it belongs to; for any other name (".sorvel-notes.tmp", say), nothing.
std::optional<std::string_view> temp_owner(std::string_view name) {
  constexpr std::size_t kOwnLength = kTempPrefix.size() + kTempDigits + kTempSuffix.size();
  if (name.size() != kOwnLength && name.size() != kOwnLength + 1 + kZipTempLetters) {
    return std::nullopt;
  }
  const std::string_view own = name.substr(0, kOwnLength);
  if (!own.starts_with(kTempPrefix) || !own.ends_with(kTempSuffix) ||
      !every_char(own.substr(kTempPrefix.size(), kTempDigits), is_hex_digit)) {
    return std::nullopt;
  }
  if (name.size() == kOwnLength) return own;
  if (name[kOwnLength] != '.' || !every_char(name.substr(kOwnLength + 1), is_ascii_alphanumeric)) {
    return std::nullopt;
  }
  return own;
}

// Whether a regular file is at `path` that no save holds locked (left by a save that is gone).
bool is_unlocked_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool unlocked =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unlocked;
}

// Which bytes force a field into quotes, for one delimiter.
class QuoteRule {
 public:
  explicit QuoteRule(char delimiter) {
    special_[static_cast<unsigned char>(delimiter)] = true;
    special_['"'] = true;
    special_['\r'] = true;
    special_['\n'] = true;
  }
  bool needs_quotes(std::string_view field) const {
    for (const char byte : field) {
      if (special_[static_cast<unsigned char>(byte)]) return true;
    }
    return false;
  }

 private:
  std::array<bool, 256> special_{};
};

void append_quoted(std::string& out, std::string_view field) {
  out += '"';
  for (const char byte : field) {
    if (byte == '"') out += '"';
    out += byte;
  }
  out += '"';
}

// Appends one field. A record of a single empty field is written as "" so that it reads back as
// a record rather than as a blank line.
void append_field(std::string& out, std::string_view field, const QuoteRule& rule,
                  bool only_field) {
  if (field.empty()) {
    if (only_field) out += "\"\"";
    return;
  }
  if (rule.needs_quotes(field)) {
    append_quoted(out, field);
  } else {
    out += field;
  }
}

// The folder of a path, "." when it has none.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

Result<SaveOutcome> outcome_of(const Result<Placed>& placed) {
  if (!placed) return std::unexpected(placed.error());
  return *placed == Placed::kPlaced ? SaveOutcome::kWritten : SaveOutcome::kPathTaken;
}

// The delimited text of the table, written to `fd`.
Result<void> write_delimited_text(const Table& table, int fd, char delimiter);

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

Error file_create_error(const std::filesystem::path& path) {
  return Error{std::string(kCannotCreateFile) + path_text(path)};
}

Result<SaveOutcome> save_table(const Table& table, const std::filesystem::path& path,
                               Existing existing) {
  // The system cannot name such a file; the text before the NUL would name another one.
  if (has_nul(path.native())) {
    return std::unexpected(file_create_error(path));
  }
  const std::string extension = file_extension(path);
  const ResultExtension* result = find_result_extension(extension);
  if (result == nullptr) return fail(std::string(kUnsupportedSaveType) + extension);
  switch (result->form) {
    case ResultForm::kComma:
      return write_delimited(table, path, ',', existing);
    case ResultForm::kTab:
      return write_delimited(table, path, '\t', existing);
    case ResultForm::kWorkbook:
      break;
  }
  return write_xlsx(table, path, existing);
}

Result<SaveOutcome> write_delimited(const Table& table, const std::filesystem::path& path,
                                    char delimiter, Existing existing) {
  if (existing == Existing::kKeep && exists_here(path)) return SaveOutcome::kPathTaken;
  remove_stale_temps(path.parent_path());
  auto temp = TempFile::create_beside(path);
  if (!temp) return std::unexpected(file_create_error(path));
  if (auto written = write_delimited_text(table, temp->fd(), delimiter); !written) {
    return std::unexpected(written.error());
  }
  auto placed = temp->move_to(path, existing);
  if (!placed) return std::unexpected(file_create_error(path));
  return placed;
}

namespace {

Result<void> write_delimited_text(const Table& table, int fd, char delimiter) {
  const QuoteRule rule(delimiter);
  const std::size_t column_count = table.column_count();
  const bool single_column = column_count == 1;
  std::string buffer;
  buffer.reserve(kDelimitedBuffer * 2);

  for (std::size_t col_idx = 0; col_idx < column_count; ++col_idx) {
    if (col_idx > 0) buffer += delimiter;
    append_field(buffer, table.columns[col_idx], rule, single_column);
  }
  buffer += '\n';

  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    for (std::size_t col_idx = 0; col_idx < column_count; ++col_idx) {
      if (col_idx > 0) buffer += delimiter;
      const CellValue& cell = table.cell(row_idx, col_idx);
      switch (cell.kind()) {
        case CellKind::kText:
          append_field(buffer, cell.as_text(), rule, single_column);
          break;
        case CellKind::kNull:
          append_field(buffer, {}, rule, single_column);
          break;
        default:
          // Numbers and booleans never hold a delimiter, a quote or a line break.
          append_value_text(buffer, cell);
          break;
      }
    }
    buffer += '\n';
    if (buffer.size() >= kDelimitedBuffer) {
      if (auto written = write_all(fd, buffer); !written) return written;
      buffer.clear();
    }
  }
  return write_all(fd, buffer);
}

}  // namespace

Result<void> write_file_text(const std::filesystem::path& path, std::string_view text) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return fail(system_message(errno));
  if (auto written = write_all(file.get(), text); !written) return written;
  return file.close();
}

Result<TempFile> TempFile::create_beside(const std::filesystem::path& target) {
  const std::filesystem::path folder = folder_of(target);
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Always 16 digits, so that the clean-up knows our names exactly.
    std::string digits(kTempDigits, '0');
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), random(), 16).ptr;
    std::rotate(digits.begin(), digits.begin() + (end - digits.data()), digits.end());
    // A short name of its own: the target's name may already be as long as names can be.
    std::filesystem::path temp =
        folder / (std::string(kTempPrefix) + digits + std::string(kTempSuffix));
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      return TempFile(std::move(temp), fd);
    }
    if (errno != EEXIST) return fail(system_message(errno));
  }
  return fail(system_message(EEXIST));
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), placed_(other.placed_) {
  other.fd_ = -1;
  other.placed_ = true;
}

TempFile::~TempFile() {
  if (!placed_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void TempFile::relock() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<SaveOutcome> TempFile::move_to(const std::filesystem::path& target, Existing existing) {
  auto moved = outcome_of(place_file(fd_, path_, target, existing == Existing::kReplace));
  if (moved && *moved == SaveOutcome::kWritten) placed_ = true;
  return moved;
}

void remove_stale_temps(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  const std::filesystem::directory_iterator end;
  for (; !error && entries != end; entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    const std::string name = path.filename().string();
    const std::optional<std::string_view> owner = temp_owner(name);
    if (!owner) continue;
    if (*owner == name) {
      if (is_unlocked_file(path)) ::unlink(path.c_str());
      continue;
    }
    // libzip's temporary is in use while the save it belongs to holds its own file locked; that
    // file is there until libzip's is renamed over it.
    const std::filesystem::path owner_path = path.parent_path() / *owner;
    struct stat info {};
    if ((::lstat(owner_path.c_str(), &info) != 0 && errno == ENOENT) ||
        is_unlocked_file(owner_path)) {
      if (is_unlocked_file(path)) ::unlink(path.c_str());
    }
  }
}

Result<SaveOutcome> move_into_place(const std::filesystem::path& temp,
                                    const std::filesystem::path& target, Existing existing) {
  return outcome_of(move_file(temp, target, existing == Existing::kReplace));
}

}  // namespace rend
