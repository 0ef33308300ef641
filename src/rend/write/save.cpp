// save_table: the result form by the output's extension.
#include "write/save.h"

#include <string>

#include "core/file_io.h"
#include "write/delimited.h"
#include "write/xlsx.h"

namespace rend {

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

}  // namespace rend
