#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace host {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                   std::filesystem::perms permissions,
                                   const VerifyWritten& verify) {
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX"));
  if (target.parent_path().empty()) temp = "." + target.filename().string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return fail("Cannot create file: " + temp + ": " + system_error_text(errno));
  }
  auto give_up = [&](std::string message) -> Result<void> {
    int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(message + ": " + system_error_text(saved));
  };
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return give_up("Cannot write file: " + temp);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
    return give_up("Cannot set the permissions of " + temp);
  }
  if (::fsync(fd) != 0) return give_up("Cannot write file: " + temp);
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail("Cannot write file: " + temp + ": " + system_error_text(saved));
  }
  if (verify) {
    if (auto verified = verify(temp); !verified) {
      ::unlink(temp.c_str());
      return verified;
    }
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail("Cannot replace " + target.string() + ": " + system_error_text(saved));
  }
  return {};
}

}  // namespace host
