#pragma once
// Paths and files: the extension rule, file handles, the system's error texts and reading a whole
// file.
#include <filesystem>
#include <string>

#include "core/error.h"

namespace rend {

// The system's text for an errno value ("No such file or directory").
std::string system_message(int error_number);

// A file descriptor, closed when the handle goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  int get() const { return fd_; }
  // Closes now; the system's message when closing reports a failure (e.g. a delayed write error).
  Result<void> close();

 private:
  int fd_;
};

// The whole content of the file; fails with the system's message. A large file is read into
// memory prepared for it beforehand (transparent huge pages, faulted in before the read).
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The file's extension, Unicode lower-cased ("" when there is none).
std::string file_extension(const std::filesystem::path& path);

}  // namespace rend
