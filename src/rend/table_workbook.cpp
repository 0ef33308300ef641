// The workbook branch of loading. Until the workbook readers exist every workbook answers that it
// cannot be opened.
#include "table.h"

namespace rend {

Result<Table> load_workbook(const std::filesystem::path& path, std::optional<std::string_view>,
                            std::string_view) {
  return fail(std::string(kCannotOpenExcel) + path.string());
}

std::vector<std::string> workbook_sheet_names(const std::filesystem::path&, std::string_view) {
  return {};
}

}  // namespace rend
