// Shaping what the user works on: the header row, the column selection, column information, type
// conversion with its overrides, and the preview slices of the current table.
#include <algorithm>

#include "core/json_text.h"
#include "filters/engine.h"
#include "filters/stats.h"
#include "processor/fields.h"
#include "processor/handlers.h"
#include "processor/preview.h"

namespace rend {
namespace {

constexpr std::string_view kSelectedNotArray = "selected_columns must be an array";
constexpr std::string_view kColumnsMismatch = "Columns does not match!";
constexpr std::string_view kColumnNameMissing = "column name missing";
constexpr std::string_view kConvertNotString = "convert_col_type must be a string";
constexpr std::string_view kDefaultMode = "head";
constexpr std::uint64_t kDefaultLimit = 50;

// The column at `col_idx` alone, under its name, with the table's row count; no columns without
// an index.
Table column_alone(const Table& table, std::optional<std::size_t> col_idx) {
  Table one;
  one.row_count = table.row_count;
  if (!col_idx) return one;
  one.columns.push_back(table.columns[*col_idx]);
  one.data.push_back(table.data[*col_idx]);
  return one;
}

// The first column of that name in the current and in the working table after an in-place column
// step, made aside so that a failure before `commit` leaves the state as it was. When both tables
// hold the same shared column (no filter or query has rebuilt it), the step runs once and both
// take the result.
class SteppedColumn {
 public:
  template <typename Step>
  SteppedColumn(const MasterState& state, std::string_view name, Step step)
      : current_idx_(state.current_table.find(name)), working_idx_(state.working_table.find(name)) {
    const bool shared =
        current_idx_ && working_idx_ &&
        state.current_table.data[*current_idx_] == state.working_table.data[*working_idx_];
    current_ = stepped(state.current_table, current_idx_, step);
    working_ = shared ? current_ : stepped(state.working_table, working_idx_, step);
  }

  // The stepped column alone as a table under its name (no columns when the table has none of
  // that name), for what is read from it before the state takes it.
  const Table& current() const { return current_; }
  const Table& working() const { return working_; }
  // Whether the current and the working table hold the very same column once stepped.
  bool shared() const {
    return current_.column_count() == 1 && working_.column_count() == 1 &&
           current_.data[0] == working_.data[0];
  }
  void commit(MasterState& state) const noexcept {
    if (current_idx_) state.current_table.data[*current_idx_] = current_.data[0];
    if (working_idx_) state.working_table.data[*working_idx_] = working_.data[0];
  }

 private:
  template <typename Step>
  static Table stepped(const Table& table, std::optional<std::size_t> col_idx, Step step) {
    Table one = column_alone(table, col_idx);
    if (col_idx) step(one);
    return one;
  }

  std::optional<std::size_t> current_idx_;
  std::optional<std::size_t> working_idx_;
  Table current_;
  Table working_;
};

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

// {"dtype", "unique_count", "null_count", "col_filters"}, in that order.
Json column_info_json(const ColumnInfo& info) {
  Json filters = Json::array();
  for (std::string_view name : info.col_filters) filters.push_back(name);
  Json json = Json::object();
  json["dtype"] = info.dtype;
  json["unique_count"] = info.unique_count;
  json["null_count"] = info.null_count;
  json["col_filters"] = std::move(filters);
  return json;
}

Reply column_reply(std::string_view column, const ColumnInfo& info) {
  Reply reply = Reply::ok();
  reply.add_reply_text("column", column);
  reply.add("info", column_info_json(info));
  return reply;
}

std::string preview_object(const Table& table, std::size_t first, std::size_t count,
                           ColumnSpan span) {
  std::string out = "{\"columns\":";
  append_json_reply_strings(
      out, std::span<const std::string>(table.columns).subspan(span.start, span.count));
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
  const Json& value = request.at(key);
  if (!value.is_string()) return error_reply(kColumnNameMissing);
  const std::string& column = value.get_ref<const std::string&>();
  const auto coerce = [&](Table& table) { coerce_numeric_column(table, column); };
  if (!current) {
    const std::optional<std::size_t> col_idx = state->working_table.find(column);
    Table working = column_alone(state->working_table, col_idx);
    coerce(working);
    Reply reply = column_reply(column, column_stats(working, column));
    if (col_idx) state->working_table.data[*col_idx] = working.data[0];
    return reply;
  }
  if (auto found = state->dtype_overrides.find(column); found != state->dtype_overrides.end()) {
    return column_reply(column, overridden_info(state->current_table, column, found->second));
  }
  const SteppedColumn stepped(*state, column, coerce);
  // The type and operators come from the whole working column, the counts from what the user
  // currently sees. Both are one column as long as no filter or query has rebuilt it.
  ColumnInfo info = column_stats(stepped.current(), column);
  if (!stepped.shared()) {
    const ColumnInfo working = column_stats(stepped.working(), column);
    info.dtype = working.dtype;
    info.col_filters = working.col_filters;
  }
  Reply reply = column_reply(column, info);
  stepped.commit(*state);
  return reply;
}

}  // namespace

Reply handle_header_row(std::optional<MasterState>& state, const Json& request) {
  const std::uint64_t header_row = unsigned_member(request, "header_row").value_or(0);
  Table current = header_row_table(state->source_table, header_row);
  Table working = current;
  Reply reply = Reply::ok();
  add_table_summary(reply, current);
  take_header_row(*state, header_row, std::move(working), std::move(current));
  return reply;
}

Reply handle_selected_columns(std::optional<MasterState>& state, const Json& request) {
  const Json& value = request.at("selected_columns");
  if (!value.is_array()) return error_reply(kSelectedNotArray);
  std::vector<std::string> names = string_items(value);
  if (!all_columns_present(names, state->working_table.columns)) {
    return error_reply(kColumnsMismatch);
  }
  Table current = project_columns(state->working_table, names);
  Reply reply = Reply::ok();
  reply.add_reply_strings("selected_columns", names);
  add_table_preview(reply, current);
  state->current_table = std::move(current);
  state->selected_columns = std::move(names);
  return reply;
}

Reply handle_column_info_curr(std::optional<MasterState>& state, const Json& request) {
  return column_info(state, request, "column_info_curr", true);
}

Reply handle_column_info_orig(std::optional<MasterState>& state, const Json& request) {
  return column_info(state, request, "column_info_orig", false);
}

Reply handle_convert_col_type(std::optional<MasterState>& state, const Json& request) {
  const Json& value = request.at("convert_col_type");
  if (!value.is_string()) return error_reply(kConvertNotString);
  const std::string& column = value.get_ref<const std::string&>();
  const std::string target = text_or(request, "target_type", kTargetText);
  const SteppedColumn stepped(*state, column,
                              [&](Table& table) { convert_column(table, column, target); });
  const std::string_view override_name = override_for_target(target);
  Reply reply = column_reply(column, overridden_info(stepped.current(), column, override_name));
  state->dtype_overrides[column] = std::string(override_name);
  stepped.commit(*state);
  return reply;
}

Reply handle_get_preview_slice(std::optional<MasterState>& state, const Json& request) {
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
  const Table& table = state->current_table;
  std::string out = preview_object(table, 0, table.row_count, all_columns(table));
  out += '}';
  Reply reply = Reply::ok();
  reply.add_raw("data_preview", std::move(out));
  return reply;
}

}  // namespace rend
