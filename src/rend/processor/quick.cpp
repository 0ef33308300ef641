// quick_filter_apply_save: loads the data file, replays one saved set on it and writes the result
// next to it, in one request. A filter set replays its header row, created columns, selection and
// filter rows; a group set its created columns and its query. The master state is left as the
// same steps done one by one would leave it, also when a later step fails.
#include <string>
#include <vector>

#include "filters/filter_sets.h"
#include "load/loader.h"
#include "processor/fields.h"
#include "processor/handlers.h"
#include "processor/result_paths.h"
#include "processor/saved_sets.h"
#include "query/query.h"

namespace rend {
namespace {

constexpr std::string_view kSetPathNotText = "quick_filter_apply_save must be a string";
constexpr std::string_view kSavingFolderNotText = "saving_folder must be a string";
constexpr std::string_view kColumnsDoNotMatch = "Columns does not match!";
constexpr std::string_view kCannotReadSet = "Cannot read set file: ";

// A set holding any of these keys (whatever its value) is a group set.
constexpr std::string_view kGroupKeys[] = {"group_by", "result_cols", "conditions",
                                           "having",   "order_by",    "pivot_columns"};

bool is_group_set(const Json& set) {
  if (!set.is_object()) return false;
  for (const std::string_view key : kGroupKeys) {
    if (set.contains(key)) return true;
  }
  return false;
}

// The saved created columns, applied in order. Unlike adding_new_column_one nothing here is an
// error: a record without a text name, computed from no column, or with an operator that makes no
// column (adding_new_column_one refuses those) is skipped.
void replay_new_columns(Table& working, const Json& new_cols) {
  for (const Json& record : new_cols) {
    if (!record.is_object()) continue;
    const std::optional<std::string> name = text_member(record, "column");
    if (!name) continue;
    if (const std::optional<std::string> constant = constant_member(record, "value")) {
      add_constant_column(working, *name, *constant);
      continue;
    }
    const auto terms = record.find("filter_terms");
    if (terms == record.end()) continue;
    const FilterTerms filter_terms = read_filter_terms(*terms);
    if (filter_terms.from_col.empty() || terms_make_no_column(filter_terms)) continue;
    working = add_new_column(working, *name, std::nullopt, filter_terms);
  }
}

// Whether both paths lead to one file (compared by device and inode, so a relative path or a link
// to the loaded file counts as the same).
bool same_file(const std::string& loaded, const std::string& path) {
  std::error_code error;
  return !loaded.empty() && std::filesystem::equivalent(loaded, path, error);
}

}  // namespace

Reply handle_quick_filter_apply_save(std::optional<MasterState>& state, const Json& request) {
  const std::optional<std::string> set_path = text_member(request, "quick_filter_apply_save");
  if (!set_path) return error_reply(kSetPathNotText);
  const std::optional<std::string> new_name = text_member(request, "new_file_name");
  const std::optional<std::string> data_path = text_member(request, "saving_folder");
  if (!data_path) return error_reply(kSavingFolderNotText);
  if (has_nul(*set_path)) return error_reply(kPathHasNul);
  if (const auto refused = result_target_refusal(*data_path, new_name)) {
    return error_reply(*refused);
  }

  const Result<Json> read = read_json_file(*set_path);
  if (!read) return error_reply(std::string(kCannotReadSet) + path_text(*set_path));
  const Json& set = *read;
  const Json& new_cols = list_member(set, "new_cols");

  // The result is always made from the file it is saved beside and named after: that file is
  // loaded (with the set's sheet, when it names one) unless it is the one loaded already, whose
  // header row a group set then keeps.
  const std::optional<std::string> sheet =
      set.is_object() ? text_member(set, "sheet_name") : std::nullopt;
  const bool named_sheet = sheet && !sheet->empty();
  if (named_sheet || !state || !same_file(state->data_path, *data_path)) {
    Result<LoadedTable> loaded =
        named_sheet ? load_table(*data_path, *sheet) : load_table(*data_path);
    if (!loaded) return error_reply(loaded.error().message);
    state = new_master_state(std::move(loaded->table));
    state->data_path = *data_path;
  }
  MasterState& master = *state;

  const bool group_set = is_group_set(set);
  if (!group_set) set_header_row(master, unsigned_member(set, "header_row").value_or(0));
  replay_new_columns(master.working_table, new_cols);

  Table result;
  if (group_set) {
    Result<Table> queried = run_query(master.working_table, read_group_settings(set));
    if (!queried) return error_reply(queried.error().message);
    result = std::move(*queried);
  } else {
    std::vector<std::string> sel_cols = string_items(list_member(set, "sel_cols"));
    if (!sel_cols.empty()) {
      if (!all_columns_present(sel_cols, master.working_table.columns)) {
        return error_reply(kColumnsDoNotMatch);
      }
      select_columns(master, std::move(sel_cols));
    } else {
      master.current_table = clone_table(master.working_table);
    }
    apply_filter_entries(master.current_table, read_filter_items(list_member(set, "filter_sets")));
    result = clone_table(master.current_table);
  }

  master.current_table = clone_table(result);
  const auto saved = save_table_new(result, output_path(*data_path, new_name));
  if (!saved) return error_reply(saved.error().message);
  return file_saved_reply(*saved);
}

}  // namespace rend
