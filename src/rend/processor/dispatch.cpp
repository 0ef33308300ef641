// The dispatch keys, in the order they are tested: the first key a request holds names the
// operation.
#include "processor/handlers.h"

namespace rend {

namespace {

// Order decides when keys meet: a request with both "master_file" and "header_row" loads a file. A
// non-empty third member is the error sent while no file is loaded; handlers with one, such as
// handle_get_column_names, may use the state without checking it, so leaving it empty means the
// handler must cope with no state. The fourth completes "Not enough memory to ", and the fifth
// names the request member whose file name follows: loading "/d/x.csv" gives "Not enough memory to
// load x.csv".
constexpr DispatchEntry kDispatch[] = {
    {"master_file", handle_master_file, {}, "load", "master_file"},
    {"reset_master", handle_reset_master, {}, "close the file"},
    {"header_row", handle_header_row, kNoMasterFile, "set the header row"},
    {"selected_columns", handle_selected_columns, kNoMasterFile, "select the columns"},
    {"column_info_curr", handle_column_info_curr, kNoMasterFile, "read the column"},
    {"column_info_orig", handle_column_info_orig, kNoMasterFile, "read the column"},
    {"apply_filter_set", handle_apply_filter_set, kNoMasterFile, "apply the filters"},
    {"save_filter_set", handle_save_filter_set, kNoMasterFile, "save the filter set"},
    {"save_group_set", handle_save_group_set, kNoMasterFile, "save the group set"},
    {"saved_file_list", handle_saved_file_list, {}, "list the saved filter sets"},
    {"saved_group_list", handle_saved_group_list, {}, "list the saved group sets"},
    {"rename_filter_file", handle_rename_filter_file, {}, "rename the filter set"},
    {"rename_group_file", handle_rename_group_file, {}, "rename the group set"},
    {"delete_filter_file", handle_delete_filter_file, {}, "delete the filter set"},
    {"delete_group_file", handle_delete_group_file, {}, "delete the group set"},
    {"save_current_file", handle_save_current_file, kNoMasterFile, "save the result"},
    {"quick_filter_apply_save",
     handle_quick_filter_apply_save,
     {},
     "apply the saved set to",
     "saving_folder"},
    {"adding_new_column_one", handle_adding_new_column_one, kNoMasterFile, "add the column"},
    {"convert_col_type", handle_convert_col_type, kNoMasterFile, "convert the column"},
    {"apply_sql_builder", handle_apply_sql_builder, kNoMasterFile, "run the query"},
    {"get_preview_slice", handle_get_preview_slice, kNoFileLoaded, "show the preview"},
    {"get_full_preview", handle_get_full_preview, kNoFileLoaded, "show the preview"},
    {"get_column_names", handle_get_column_names, kNoMasterFile, "list the columns"},
};

}  // namespace

// dispatch_request and out_of_memory_text both walk this span from the front, so the message names
// the operation that was run.
std::span<const DispatchEntry> dispatch_table() { return kDispatch; }

}  // namespace rend
