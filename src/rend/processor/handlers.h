#pragma once
// Every request handler, in the order of the dispatch table (dispatch.cpp), each under the file
// that defines it. A handler gets the master state and the whole request; it answers with a reply
// and never throws on user input. A handler whose dispatch entry names a reply for requests
// without a loaded file is called only when the master state holds one.
#include <optional>

#include "processor/entry.h"

namespace rend {

// entry.cpp
Reply handle_master_file(std::optional<MasterState>& state, const Json& request);
Reply handle_reset_master(std::optional<MasterState>& state, const Json& request);
// shaping.cpp
Reply handle_header_row(std::optional<MasterState>& state, const Json& request);
Reply handle_selected_columns(std::optional<MasterState>& state, const Json& request);
Reply handle_column_info_curr(std::optional<MasterState>& state, const Json& request);
Reply handle_column_info_orig(std::optional<MasterState>& state, const Json& request);
// filter_sets.cpp
Reply handle_apply_filter_set(std::optional<MasterState>& state, const Json& request);
// saved_sets.cpp
Reply handle_save_filter_set(std::optional<MasterState>& state, const Json& request);
Reply handle_save_group_set(std::optional<MasterState>& state, const Json& request);
Reply handle_saved_file_list(std::optional<MasterState>& state, const Json& request);
Reply handle_saved_group_list(std::optional<MasterState>& state, const Json& request);
Reply handle_rename_filter_file(std::optional<MasterState>& state, const Json& request);
Reply handle_rename_group_file(std::optional<MasterState>& state, const Json& request);
Reply handle_delete_filter_file(std::optional<MasterState>& state, const Json& request);
Reply handle_delete_group_file(std::optional<MasterState>& state, const Json& request);
// save.cpp
Reply handle_save_current_file(std::optional<MasterState>& state, const Json& request);
// quick.cpp
Reply handle_quick_filter_apply_save(std::optional<MasterState>& state, const Json& request);
// filter_sets.cpp
Reply handle_adding_new_column_one(std::optional<MasterState>& state, const Json& request);
// shaping.cpp
Reply handle_convert_col_type(std::optional<MasterState>& state, const Json& request);
// query.cpp
Reply handle_apply_sql_builder(std::optional<MasterState>& state, const Json& request);
// shaping.cpp
Reply handle_get_preview_slice(std::optional<MasterState>& state, const Json& request);
Reply handle_get_full_preview(std::optional<MasterState>& state, const Json& request);
// column_names.cpp
Reply handle_get_column_names(std::optional<MasterState>& state, const Json& request);

}  // namespace rend
