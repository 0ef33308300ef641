// save_table: the result form by the output's extension, and the texts and plain writes every
// writer shares.
#include "write/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/file_io.h"
#include "core/utf8.h"

namespace rend {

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

Result<void> write_file_text(const std::filesystem::path& path, std::string_view text) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return fail(system_message(errno));
  if (auto written = write_all(file.get(), text); !written) return written;
  return file.close();
}

}  // namespace rend
