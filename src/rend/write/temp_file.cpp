// Temporary result files: created beside the target, locked while written, moved into place once
// complete, and the leftovers of saves that never finished cleaned up.
#include "write/temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/utf8.h"

namespace rend {
namespace {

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

// The folder of a path, "." when it has none.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

Result<SaveOutcome> outcome_of(const Result<Placed>& placed) {
  if (!placed) return std::unexpected(placed.error());
  return *placed == Placed::kPlaced ? SaveOutcome::kWritten : SaveOutcome::kPathTaken;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

Error file_create_error(const std::filesystem::path& path) {
  return Error{std::string(kCannotCreateFile) + path_text(path)};
}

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
    if (fd < 0) {
      if (errno != EEXIST) return fail(system_message(errno));
      continue;
    }
    if (lock_new_temporary(fd, temp)) return TempFile(std::move(temp), fd);
    ::close(fd);  // a clean-up removed it before the lock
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

Result<SaveOutcome> TempFile::move_to(const std::filesystem::path& target, Existing existing,
                                      const PlacementCalls& calls) {
  auto moved = outcome_of(place_file(fd_, path_, target, existing == Existing::kReplace, calls));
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
      remove_unlocked_file(path);
      continue;
    }
    // libzip's temporary is in use while the save it belongs to holds its own file locked; that
    // file is there until libzip's is renamed over it.
    const std::filesystem::path owner_path = path.parent_path() / *owner;
    struct stat info {};
    if ((::lstat(owner_path.c_str(), &info) != 0 && errno == ENOENT) ||
        is_unlocked_file(owner_path)) {
      remove_unlocked_file(path);
    }
  }
}

Result<SaveOutcome> move_into_place(const std::filesystem::path& temp,
                                    const std::filesystem::path& target, Existing existing) {
  return outcome_of(move_file(temp, target, existing == Existing::kReplace));
}

}  // namespace rend
