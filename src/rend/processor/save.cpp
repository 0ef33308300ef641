// save_current_file: the current table written next to the data file, under a free name.
#include <string>

#include "processor/fields.h"
#include "processor/handlers.h"
#include "processor/result_paths.h"

namespace rend {
namespace {

constexpr std::string_view kSaveCurrentFileNotText = "save_current_file must be a string";

}  // namespace

Reply handle_save_current_file(std::optional<MasterState>& state, const Json& request) {
  const std::optional<std::string> data_path = text_member(request, "save_current_file");
  if (!data_path) return error_reply(kSaveCurrentFileNotText);
  const std::optional<std::string> new_name = text_member(request, "new_file_name");
  // Must come before output_path, which would accept a folder in the name: "sub/report" beside
  // /data/sales.csv would become /data/sub/report.csv.
  if (const auto refused = result_target_refusal(*data_path, new_name)) {
    return error_reply(*refused);
  }
  // The folder and default name come from the request's path, not from state->data_path. The state
  // must already hold a value here.
  const auto saved = save_table_new(state->current_table, output_path(*data_path, new_name));
  if (!saved) return error_reply(saved.error().message);
  return file_saved_reply(*saved);
}

}  // namespace rend
