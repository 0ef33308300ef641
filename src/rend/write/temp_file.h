#pragma once
// Temporary result files: every writer writes into one beside the target and moves it into place
// once complete, so a failed or killed save never leaves a partial result under the final name.
// Also the outcome of a placement and the texts every writer reports a path with.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"

namespace rend {

inline constexpr std::string_view kCannotCreateFile = "Cannot create file: ";

// What to do when something already exists at the output path.
enum class Existing {
  kReplace,  // truncate or replace it
  kKeep,     // leave it alone and write nothing (SaveOutcome::kPathTaken)
};
enum class SaveOutcome { kWritten, kPathTaken };

// "Cannot create file: " followed by the path as text (invalid UTF-8 shown as U+FFFD).
Error file_create_error(const std::filesystem::path& path);

// A path as display text: its bytes, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Writes `text` as the whole content of the file (created or truncated); the system's message on
// failure.
Result<void> write_file_text(const std::filesystem::path& path, std::string_view text);

// A new empty file with a fresh hidden name (".sorvel-<16 hex digits>.tmp") in the folder of
// `target`, created with the usual permissions (the umask applies), for a result that is moved to
// `target` once it is complete. It stays open and locked (flock) until destroyed, so that
// remove_stale_temps in another save never takes it for a leftover; destroying it also removes the
// file unless it was moved into place.
class TempFile {
 public:
  // Fails with the system's message.
  static Result<TempFile> create_beside(const std::filesystem::path& target);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }
  // Locks the file now at path() again: a writer that replaced it by renaming its own file over it
  // (libzip does) left the lock on the old one.
  void relock();
  // place_file (core/file_io.h) of the file to `target`: its data synced, renamed, the folder
  // synced. Once it is there, it is no longer removed.
  Result<SaveOutcome> move_to(const std::filesystem::path& target, Existing existing,
                              const PlacementCalls& calls = kSystemPlacementCalls);

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
  bool placed_ = false;
};

// Removes the temporary files of saves that ended without finishing (a crash, a kill) from the
// folder ("" for the working folder): every ".sorvel-<16 hex digits>.tmp" that no save holds
// locked, and libzip's ".sorvel-<16 hex digits>.tmp.XXXXXX" beside one that is gone or unlocked.
// Nothing else is touched (".sorvel-notes.tmp" is not ours). Failures are ignored.
void remove_stale_temps(const std::filesystem::path& folder);

// move_file (core/file_io.h) of `temp` to `target`: with Existing::kKeep never replacing what is
// at `target`, kPathTaken (and `temp` left in place) when something is already there.
Result<SaveOutcome> move_into_place(const std::filesystem::path& temp,
                                    const std::filesystem::path& target, Existing existing);

}  // namespace rend
