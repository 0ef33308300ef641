#include "atomic_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "rend/core/ascii.h"
#include "rend/core/file_io.h"

namespace host {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;  // mkstemp's XXXXXX

std::string system_error_text(int error) { return std::strerror(error); }

// The message of a failed write names the file being replaced, not the temporary one it is written
// to first: "Cannot write /home/a/.config/x/settings.json: Read-only file system".
std::string cannot_write(const std::filesystem::path& target, std::string_view reason) {
  return "Cannot write " + target.string() + ": " + std::string(reason);
}

// Creates the temporary file of `target` and locks it; the caller closes the descriptor.
Result<int> create_locked_temporary(const std::filesystem::path& target, std::string& temp) {
  const std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = pattern;
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(cannot_write(target, system_error_text(errno)));
    if (rend::lock_new_temporary(fd, temp)) return fd;
    ::close(fd);
  }
  return fail(cannot_write(target, "its temporary file was removed while being created"));
}

}  // namespace

bool is_temporary_name(std::string_view name, std::string_view target_name) {
  const std::size_t prefix = 1 + target_name.size() + kTemporaryInfix.size();
  if (name.size() != prefix + kTemporarySuffixLength || !name.starts_with('.') ||
      name.substr(1, target_name.size()) != target_name ||
      name.substr(1 + target_name.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
    return false;
  }
  return std::ranges::all_of(name.substr(prefix), rend::is_ascii_alphanumeric);
}

int remove_stale_temporaries(const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::string target_name = target.filename().string();
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (!is_temporary_name(name, target_name)) continue;
    if (rend::remove_unlocked_file(entry.path())) ++removed;
  }
  return removed;
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                   std::filesystem::perms permissions,
                                   const VerifyWritten& verify) {
  std::string temp;
  auto created = create_locked_temporary(target, temp);
  if (!created) return std::unexpected(created.error());
  int fd = *created;
  // The lock goes with the descriptor, so the file stays locked until it has its final name or
  // is removed.
  auto give_up = [&](std::string message) -> Result<void> {
    ::unlink(temp.c_str());
    ::close(fd);
    return fail(std::move(message));
  };
  if (auto written = rend::write_all(fd, content); !written) {
    return give_up(cannot_write(target, written.error().message));
  }
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
    return give_up(cannot_write(target, system_error_text(errno)));
  }
  if (verify) {
    if (auto verified = verify(temp); !verified) {
      ::unlink(temp.c_str());
      ::close(fd);
      return verified;
    }
  }
  // Synced, renamed over the target, the folder synced: the target is the old file or the whole
  // new one, whenever the machine stops.
  if (auto placed = rend::place_file(fd, temp, target, /*replace=*/true); !placed) {
    return give_up("Cannot replace " + target.string() + ": " + placed.error().message);
  }
  ::close(fd);
  return {};
}

}  // namespace host
