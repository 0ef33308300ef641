// Shaping what the user works on: the header row, the column selection, column information, type
// conversion with its overrides, and the preview slices of the current table.
#include <algorithm>

#include "core/json_text.h"
#include "core/preview.h"
#include "filters/engine.h"
#include "filters/stats.h"
#include "processor/fields.h"
#include "processor/handlers.h"

namespace rend {
namespace {

constexpr std::string_view kSelectedNotArray = "selected_columns must be an array";
constexpr std::string_view kColumnsMismatch = "Columns does not match!";
constexpr std::string_view kColumnNameMissing = "column name missing";
constexpr std::string_view kConvertNotString = "convert_col_type must be a string";
constexpr std::string_view kUnnamedPrefix = "Unnamed";
constexpr std::string_view kDefaultMode = "head";
constexpr std::uint64_t kDefaultLimit = 50;

// True when the current and the working table hold the very same column of that name.
bool shares_column(const MasterState& state, std::string_view name) {
  const auto current_idx = state.current_table.find(name);
  const auto working_idx = state.working_table.find(name);
  return current_idx && working_idx &&
         state.current_table.data[*current_idx] == state.working_table.data[*working_idx];
}

// Applies an in-place column step to the current and the working table. When both hold the same
// shared column (no filter or query has rebuilt it), the step runs once and both take the result.
template <typename Step>
void on_both_tables(MasterState& state, std::string_view name, Step step) {
  const bool shared = shares_column(state, name);
  step(state.current_table);
  if (shared) {
    state.working_table.data[*state.working_table.find(name)] =
        state.current_table.data[*state.current_table.find(name)];
  } else {
    step(state.working_table);
  }
}

// The override name convert_col_type records for a target.
std::string_view override_for_target(std::string_view target) {
  if (target == kTargetDate) return dtype_name(Dtype::kDatetime);
  if (target == kTargetNumeric) return dtype_name(Dtype::kFloat64);
  return dtype_name(Dtype::kObject);
}

// The type code of an override name (it only chooses the operator list).
Dtype dtype_of_override(std::string_view name) {
  for (Dtype dtype : {Dtype::kFloat64, Dtype::kDatetime, Dtype::kBool}) {
    if (name == dtype_name(dtype)) return dtype;
  }
  return Dtype::kObject;
}

// The counts the user currently sees with the type and operators of an override.
ColumnInfo overridden_info(const Table& current, std::string_view column,
                           std::string_view override_name) {
  ColumnInfo info = column_stats(current, column);
  info.dtype = std::string(override_name);
  info.col_filters = col_filters_for(dtype_of_override(override_name));
  return info;
}

Reply column_reply(std::string_view column, const ColumnInfo& info) {
  Reply reply = Reply::ok();
  reply.add_text("column", column);
  reply.add("info", column_info_json(info));
  return reply;
}

std::string preview_object(const Table& table, std::size_t first, std::size_t count,
                           ColumnSpan span) {
  std::string out = "{\"columns\":";
  append_json_strings(out,
                      std::span<const std::string>(table.columns).subspan(span.start, span.count));
  out += ",\"rows\":";
  write_preview_rows(out, table, first, count, span);
  return out;
}

// The columns a slice holds: at most "column_limit" (default and most kPreviewColumns) from
// "column_offset" (default 0), moved back so that the run is full: on 250 columns, offset 240
// gives columns 150-249.
ColumnSpan slice_columns(const Table& table, const Json& request) {
  const std::size_t width = table.columns.size();
  const std::uint64_t limit = std::min<std::uint64_t>(
      unsigned_member(request, "column_limit").value_or(kPreviewColumns), kPreviewColumns);
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(width, limit));
  const std::uint64_t offset = unsigned_member(request, "column_offset").value_or(0);
  return {static_cast<std::size_t>(std::min<std::uint64_t>(offset, width - count)), count};
}

Reply column_info(std::optional<MasterState>& state, const Json& request, std::string_view key,
                  bool current) {
  if (!state) return error_reply(kNoMasterFile);
  const Json& value = request.at(key);
  if (!value.is_string()) return error_reply(kColumnNameMissing);
  const std::string& column = value.get_ref<const std::string&>();
  if (!current) {
    coerce_numeric_column(state->working_table, column);
    return column_reply(column, column_stats(state->working_table, column));
  }
  if (auto found = state->dtype_overrides.find(column); found != state->dtype_overrides.end()) {
    return column_reply(column, overridden_info(state->current_table, column, found->second));
  }
  on_both_tables(*state, column, [&](Table& table) { coerce_numeric_column(table, column); });
  // The type and operators come from the whole working column, the counts from what the user
  // currently sees. Both are one column as long as no filter or query has rebuilt it.
  ColumnInfo info = column_stats(state->current_table, column);
  if (!shares_column(*state, column)) {
    const ColumnInfo working = column_stats(state->working_table, column);
    info.dtype = working.dtype;
    info.col_filters = working.col_filters;
  }
  return column_reply(column, info);
}

}  // namespace

std::vector<std::string> row_texts(const Table& table, std::size_t row_idx) {
  std::vector<CellValue> cells;
  cells.reserve(table.column_count());
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    cells.push_back(table.cell(row_idx, col_idx));
  }
  return header_names(cells, kUnnamedPrefix, 0);
}

void set_header_row(MasterState& state, std::uint64_t header_row) {
  state.header_row = header_row;
  const Table& source = state.source_table;
  Table table;
  if (header_row >= 1 && header_row <= source.row_count) {
    const std::vector<std::string> names = row_texts(source, header_row - 1);
    table = slice_rows(source, header_row, source.row_count - header_row);
    table.columns = unique_headers(names);
  } else {
    table = source;
  }
  state.working_table = table;
  state.current_table = std::move(table);
  state.selected_columns.clear();
  state.dtype_overrides.clear();
}

void select_columns(MasterState& state, std::vector<std::string> names) {
  state.current_table = project_columns(state.working_table, names);
  state.selected_columns = std::move(names);
}

Reply handle_header_row(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoMasterFile);
  set_header_row(*state, unsigned_member(request, "header_row").value_or(0));
  Reply reply = Reply::ok();
  add_table_summary(reply, state->current_table);
  return reply;
}

Reply handle_selected_columns(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoMasterFile);
  const Json& value = request.at("selected_columns");
  if (!value.is_array()) return error_reply(kSelectedNotArray);
  std::vector<std::string> names = string_items(value);
  if (!all_columns_present(names, state->working_table.columns)) {
    return error_reply(kColumnsMismatch);
  }
  select_columns(*state, names);
  Reply reply = Reply::ok();
  reply.add_strings("selected_columns", names);
  return add_table_preview(reply, state->current_table);
}

Reply handle_column_info_curr(std::optional<MasterState>& state, const Json& request) {
  return column_info(state, request, "column_info_curr", true);
}

Reply handle_column_info_orig(std::optional<MasterState>& state, const Json& request) {
  return column_info(state, request, "column_info_orig", false);
}

Reply handle_convert_col_type(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoMasterFile);
  const Json& value = request.at("convert_col_type");
  if (!value.is_string()) return error_reply(kConvertNotString);
  const std::string& column = value.get_ref<const std::string&>();
  const std::string target = text_or(request, "target_type", kTargetText);
  on_both_tables(*state, column, [&](Table& table) { convert_column(table, column, target); });
  const std::string_view override_name = override_for_target(target);
  state->dtype_overrides[column] = std::string(override_name);
  return column_reply(column, overridden_info(state->current_table, column, override_name));
}

Reply handle_get_preview_slice(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoFileLoaded);
  const Table& table = state->current_table;
  const std::string mode = text_or(request, "mode", kDefaultMode);
  const auto offset = unsigned_member(request, "offset");
  const std::uint64_t limit = unsigned_member(request, "limit").value_or(kDefaultLimit);
  const std::size_t total = table.row_count;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(total, limit));
  std::size_t start = 0;
  if (mode == "tail") {
    start = total - count;
  } else if (mode != kDefaultMode && offset) {
    start = static_cast<std::size_t>(std::min<std::uint64_t>(*offset, total - count));
  }
  const ColumnSpan span = slice_columns(table, request);
  std::string out = preview_object(table, start, count, span);
  out += ",\"start\":";
  append_json_uint(out, start);
  out += ",\"total\":";
  append_json_uint(out, total);
  if (span.count < table.columns.size()) {
    out += ",\"column_start\":";
    append_json_uint(out, span.start);
    out += ",\"column_count\":";
    append_json_uint(out, table.columns.size());
  }
  out += '}';
  Reply reply = Reply::ok();
  reply.add_raw("data_preview", std::move(out));
  return reply;
}

Reply handle_get_full_preview(std::optional<MasterState>& state, const Json&) {
  if (!state) return error_reply(kNoFileLoaded);
  const Table& table = state->current_table;
  std::string out = preview_object(table, 0, table.row_count, all_columns(table));
  out += '}';
  Reply reply = Reply::ok();
  reply.add_raw("data_preview", std::move(out));
  return reply;
}

}  // namespace rend
