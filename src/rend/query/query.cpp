// The apply_sql_builder request: reading a query and running its steps in their fixed order.
#include "query/query.h"

#include "processor/entry.h"

namespace rend {

namespace {

// The text at key, or `fallback` when the key is absent or not text (or `item` not an object).
std::string text_field(const Json& item, std::string_view key, std::string_view fallback = {}) {
  if (item.is_object()) {
    const auto found = item.find(key);
    if (found != item.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

Condition read_condition(const Json& item) {
  return Condition{text_field(item, "column"), text_field(item, "op", "="),
                   text_field(item, "value"), text_field(item, "join") == "OR"};
}

ResultCol read_result_col(const Json& item) {
  return ResultCol{text_field(item, "agg"), text_field(item, "column"), text_field(item, "name")};
}

OrderBy read_order_by(const Json& item) {
  return OrderBy{text_field(item, "column"), text_field(item, "direction") == "DESC"};
}

// The items of the list at key, each read by `read`; not a list: none.
template <typename T>
std::vector<T> read_items(const Json& object, std::string_view key, T (*read)(const Json&)) {
  std::vector<T> items;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return items;
  for (const Json& item : *found) items.push_back(read(item));
  return items;
}

std::vector<std::string> read_names(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? std::vector<std::string>{} : string_items(*found);
}

}  // namespace

GroupSettings read_group_settings(const Json& object) {
  GroupSettings settings;
  if (!object.is_object()) return settings;
  settings.group_by = read_names(object, "group_by");
  settings.result_cols = read_items(object, "result_cols", read_result_col);
  settings.conditions = read_items(object, "conditions", read_condition);
  settings.having = read_items(object, "having", read_condition);
  settings.order_by = read_items(object, "order_by", read_order_by);
  settings.pivot_columns = read_names(object, "pivot_columns");
  return settings;
}

Result<Table> run_query(Table table, const GroupSettings& settings) {
  Result<Table> step = apply_where(table, settings.conditions);
  if (!step) return step;
  table = std::move(*step);

  const bool grouped = !settings.group_by.empty();
  const bool pivoted = !settings.pivot_columns.empty();
  if (grouped) {
    step = pivoted ? pivot_aggregate(table, settings.group_by, settings.pivot_columns,
                                     settings.result_cols)
                   : group_aggregate(table, settings.group_by, settings.result_cols);
    if (!step) return step;
    table = std::move(*step);
  }

  step =
      apply_having(table, settings.having, settings.result_cols, pivoted, settings.group_by.size());
  if (!step) return fail(std::string(kHavingFailed) + step.error().message);
  table = std::move(*step);

  step = apply_order_by(table, settings.order_by);
  if (!step) return step;
  table = std::move(*step);

  if (grouped) add_totals(table, settings.group_by.size());
  return table;
}

Reply handle_apply_sql_builder(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoMasterFile);
  const GroupSettings settings = read_group_settings(request);
  Result<Table> result = run_query(state->working_table, settings);
  if (!result) return error_reply(result.error().message);
  state->current_table = std::move(*result);
  const Table& current = state->current_table;
  Reply reply = Reply::ok();
  reply.add("stats", stats_pair(current.row_count, current.column_count()));
  reply.add_raw("data_preview", table_preview(current));
  return reply;
}

}  // namespace rend
