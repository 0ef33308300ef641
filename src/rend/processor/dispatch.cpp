// The dispatch keys, in the order they are tested: the first key a request holds names the
// operation.
#include "processor/handlers.h"

namespace rend {

namespace {

constexpr DispatchEntry kDispatch[] = {
    {"master_file", handle_master_file},
    {"reset_master", handle_reset_master},
    {"header_row", handle_header_row},
    {"selected_columns", handle_selected_columns},
    {"column_info_curr", handle_column_info_curr},
    {"column_info_orig", handle_column_info_orig},
    {"apply_filter_set", handle_apply_filter_set},
    {"save_filter_set", handle_save_filter_set},
    {"save_group_set", handle_save_group_set},
    {"saved_file_list", handle_saved_file_list},
    {"saved_group_list", handle_saved_group_list},
    {"rename_filter_file", handle_rename_filter_file},
    {"rename_group_file", handle_rename_group_file},
    {"delete_filter_file", handle_delete_filter_file},
    {"delete_group_file", handle_delete_group_file},
    {"save_current_file", handle_save_current_file},
    {"quick_filter_apply_save", handle_quick_filter_apply_save},
    {"adding_new_column_one", handle_adding_new_column_one},
    {"convert_col_type", handle_convert_col_type},
    {"apply_sql_builder", handle_apply_sql_builder},
    {"get_preview_slice", handle_get_preview_slice},
    {"get_full_preview", handle_get_full_preview},
};

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kDispatch; }

}  // namespace rend
