// Paths and files: the extension rule, file handles and reading a whole file.
#include "core/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "core/ascii.h"
#include "core/parallel.h"
#include "core/utf8.h"

namespace rend {
namespace {

// First read of a file whose size the system does not tell (pipes, /proc files).
constexpr std::size_t kUnknownSizeChunk = 64 * 1024;
// Buffers from this size on are prepared for reading (see prepare_read_buffer).
constexpr std::size_t kLargeBuffer = 4u << 20;
constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr std::size_t kPage = 4096;

Error system_error(int error_number) { return Error{system_message(error_number)}; }

// A page fault taken inside read() is slow on virtual machines (tens of microseconds for each
// 4 KiB page: about a second for a 100 MB file). So a large buffer asks for transparent huge pages
// and is faulted in here, from user space, before the read fills it (a few milliseconds).
void prepare_read_buffer(char* data, std::size_t size) {
  if (size < kLargeBuffer) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t aligned_begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t aligned_end = (begin + size) & ~(kHugePage - 1);
  if (aligned_end > aligned_begin) {
    ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
  }
  for (std::size_t offset = 0; offset < size; offset += kPage) data[offset] = 0;
}

std::string lower_extension(std::string_view extension) {
  std::string lowered;
  if (is_ascii(extension)) {
    for (char c : extension) lowered += ascii_lower(c);
    return lowered;
  }
  // An extension that is not valid UTF-8 counts as empty.
  if (!is_valid_utf8(extension)) return {};
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(extension.data(), static_cast<int32_t>(extension.size())));
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(lowered);
  return lowered;
}

// Reads bytes [0, size) of a large file into `data` in parts on every core (each thread faults in
// and fills its own part). Returns false when a part could not be read whole (the file shrank or
// failed): the caller then reads the file from the start as usual.
bool read_in_parts(int file, char* data, std::size_t size) {
  constexpr std::size_t kPart = std::size_t{8} << 20;
  std::atomic<bool> whole{true};
  run_in_parallel((size + kPart - 1) / kPart, core_count(), [&](std::size_t part) {
    const std::size_t from = part * kPart;
    const std::size_t to = std::min(size, from + kPart);
    prepare_read_buffer(data + from, to - from);
    for (std::size_t at = from; at < to && whole;) {
      const ssize_t got = ::pread(file, data + at, to - at, static_cast<off_t>(at));
      if (got > 0) {
        at += static_cast<std::size_t>(got);
      } else if (got == 0 || errno != EINTR) {
        whole = false;
      }
    }
  });
  return whole;
}

}  // namespace

namespace {

int rename_without_replacing(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

Result<void> sync_folder_of(const std::filesystem::path& path, const PlacementCalls& calls) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.get() < 0) return fail(system_message(errno));
  if (calls.sync(handle.get()) != 0 && errno != EINVAL) return fail(system_message(errno));
  return {};
}

}  // namespace

const PlacementCalls kSystemPlacementCalls = {::fsync, rename_without_replacing, ::rename, ::link};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_message(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<Placed> move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace, const PlacementCalls& calls) {
  if (replace) {
    if (calls.rename(from.c_str(), to.c_str()) != 0) return fail(system_message(errno));
  } else if (calls.rename_no_replace(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return Placed::kTaken;
    if (errno != EINVAL && errno != ENOSYS) return fail(system_message(errno));
    // The file system cannot rename without replacing: a hard link also refuses to replace.
    if (calls.link(from.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST) return Placed::kTaken;
      return fail(system_message(errno));
    }
    ::unlink(from.c_str());
  }
  if (auto synced = sync_folder_of(to, calls); !synced) return std::unexpected(synced.error());
  return Placed::kPlaced;
}

Result<Placed> place_file(int fd, const std::filesystem::path& temp,
                          const std::filesystem::path& target, bool replace,
                          const PlacementCalls& calls) {
  if (calls.sync(fd) != 0) return fail(system_message(errno));
  return move_file(temp, target, replace, calls);
}

bool exists_here(const std::filesystem::path& path) {
  // lstat: a symbolic link counts as existing even when it leads nowhere, since creating a file
  // through it would fail (or write somewhere else).
  struct stat info {};
  return !has_nul(path.native()) && ::lstat(path.c_str(), &info) == 0;
}

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower_extension(std::string_view(name).substr(dot + 1));
}

std::string system_message(int error_number) {
  return std::system_category().message(error_number);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Result<OpenedFile> open_regular_file(const std::filesystem::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(system_error(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotRegularFile));
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(system_error(errno));
  }
  return OpenedFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> FileHandle::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(system_message(errno));
  return {};
}

// The buffer is sized from the file's size (plus one byte, so that the end shows without a second
// allocation) and grows only for files that grow while being read.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_size) {
  Result<OpenedFile> opened = open_regular_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const FileHandle& file = opened->file;
  if (opened->size > max_size) return std::unexpected(system_error(EFBIG));
  std::size_t capacity = kUnknownSizeChunk;
  if (opened->size > 0) capacity = static_cast<std::size_t>(opened->size) + 1;
  std::string bytes;
  std::size_t filled = 0;
  int read_error = 0;
  bool at_end = false;
  while (!at_end && read_error == 0 && filled <= max_size) {
    bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      // The size the file had is read in parts; reading on from there shows whether it grew.
      constexpr std::size_t kReadInParts = std::size_t{32} << 20;
      if (filled == 0 && size > kReadInParts && read_in_parts(file.get(), data, size - 1) &&
          ::lseek(file.get(), static_cast<off_t>(size - 1), SEEK_SET) >= 0) {
        filled = size - 1;
      }
      prepare_read_buffer(data + filled, size - filled);
      while (filled < size) {
        const ssize_t got = ::read(file.get(), data + filled, size - filled);
        if (got > 0) {
          filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
          at_end = true;
          break;
        } else if (errno != EINTR) {
          read_error = errno;
          break;
        }
      }
      return filled;
    });
    capacity *= 2;
  }
  if (read_error != 0) return std::unexpected(system_error(read_error));
  if (bytes.size() > max_size) return std::unexpected(system_error(EFBIG));
  return bytes;
}

namespace {

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `fd` is the file at `path` now (the name may have been removed or reused since).
bool still_at(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         same_file(opened, named);
}

// The regular file at `path` (never through a link, never waiting on a FIFO), locked for the
// caller; -1 when there is none or somebody holds it.
int lock_unlocked_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool lock_new_temporary(int fd, const std::filesystem::path& path) {
  return ::flock(fd, LOCK_EX) == 0 && still_at(fd, path);
}

bool is_unlocked_file(const std::filesystem::path& path) {
  const int fd = lock_unlocked_file(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool remove_unlocked_file(const std::filesystem::path& path) {
  const int fd = lock_unlocked_file(path);
  if (fd < 0) return false;
  // Removed while locked, so no writer can have taken it meanwhile.
  const bool removed = still_at(fd, path) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace rend
