#pragma once
// Paths and files: the extension rule, file handles, the system's error texts and reading a whole
// file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace rend {

// Every file call would read such a path only up to the NUL, naming another file.
inline constexpr std::string_view kPathHasNul = "File path cannot contain a NUL character";

// Whether the text holds a NUL byte: the system would read such a path only up to it.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
// Whether something (a file, a folder, a symbolic link even when it leads nowhere) is at `path`.
// Nothing is at a path holding a NUL: no file call can name it.
bool exists_here(const std::filesystem::path& path);

// The system's text for an errno value ("No such file or directory").
std::string system_message(int error_number);

// A file descriptor, closed when the handle goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();
  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; the system's message when closing reports a failure (e.g. a delayed write error).
  Result<void> close();

 private:
  int fd_;
};

inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// A regular file opened for reading, with its size.
struct OpenedFile {
  FileHandle file;
  std::uint64_t size = 0;
};
// Every file read by path is opened here. The open itself never waits (it is made non-blocking:
// a FIFO would otherwise wait for a writer, and a path may turn into one between any check and
// the open); then the opened file, not the path, is checked: a folder fails with the system's "Is a
// directory", a FIFO or a device with kNotRegularFile; then reads block as usual. Other failures
// give the system's message.
Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// The whole content of the file at `path` when it is a regular file once symbolic links are
// followed: a FIFO or a device is refused (kNotRegularFile) without waiting or reading, a folder
// with the system's "Is a directory", content beyond `max_size` bytes with "File too large".
// Otherwise fails with the system's message. A large file is read in parts on every core.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::size_t max_size = SIZE_MAX);

// The file's extension, Unicode lower-cased ("" when there is none).
std::string file_extension(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`, again after an interruption; the system's message on failure.
Result<void> write_all(int fd, std::string_view bytes);

// --- durable placement ---------------------------------------------------------------------

// How a finished file reaches its final name, so that after a crash or a power cut at any moment
// that name holds what it held before or the whole new file, never a part of it: the file's data
// is synced to disk, then the file is renamed, then its folder is synced so that the new name is
// on disk too.
enum class Placed { kPlaced, kTaken };

// The system calls of a placement. Tests put their own in to fail or record each step.
struct PlacementCalls {
  int (*sync)(int fd);                                         // fsync
  int (*rename_no_replace)(const char* from, const char* to);  // renameat2(RENAME_NOREPLACE)
  int (*rename)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
};
extern const PlacementCalls kSystemPlacementCalls;

// Renames `from` to `to`, then syncs the folder of `to`. Unless `replace`, nothing at `to` is ever
// replaced: kTaken, and `from` stays where it is; a file system that cannot rename so gets a hard
// link and `from` unlinked instead. A folder that cannot be synced at all (EINVAL) is left as it
// is. The system's message on failure.
Result<Placed> move_file(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace, const PlacementCalls& calls = kSystemPlacementCalls);
// Syncs the data of the finished file at `temp` (open as `fd`), then move_file(temp, target).
Result<Placed> place_file(int fd, const std::filesystem::path& temp,
                          const std::filesystem::path& target, bool replace,
                          const PlacementCalls& calls = kSystemPlacementCalls);

// --- temporary files -----------------------------------------------------------------------

// A writer holds an exclusive lock (flock) on its temporary file from its creation until the file
// has its final name or is gone, so a temporary file that nobody holds locked is what a killed
// writer left behind. The clean-ups of the back end and of the host remove such files, each only
// under its own exact names.

// Locks the temporary file just created at `path` (open as `fd`) for its writer, waiting while a
// clean-up looks at it. False when, once locked, it is no longer the file at `path`: a clean-up
// took it for a leftover before the lock. The writer then closes it and creates another.
bool lock_new_temporary(int fd, const std::filesystem::path& path);

// Whether a regular file is at `path` (a symbolic link is not followed) that nobody holds locked.
bool is_unlocked_file(const std::filesystem::path& path);

// Removes the file at `path` if it is a leftover: a regular file (a symbolic link is not followed)
// that nobody holds locked, still the file at `path` while it is removed. Whether it was removed.
bool remove_unlocked_file(const std::filesystem::path& path);

}  // namespace rend
