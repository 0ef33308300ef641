// The dispatch keys, in the order they are tested: the first key a request holds names the
// operation. A key is listed once its handler exists.
#include "processor.h"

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
    {"adding_new_column_one", handle_adding_new_column_one},
    {"convert_col_type", handle_convert_col_type},
    {"apply_sql_builder", handle_apply_sql_builder},
    {"get_preview_slice", handle_get_preview_slice},
    {"get_full_preview", handle_get_full_preview},
};

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kDispatch; }

}  // namespace rend
