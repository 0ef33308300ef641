// Handlers: apply_filter_set (run a filter set from the working table) and adding_new_column_one
// (add one created column to the working table).
#include "filters/filter_sets.h"

#include "processor/fields.h"
#include "processor/handlers.h"

namespace rend {

namespace {

constexpr std::string_view kFilterSetNotList = "apply_filter_set must be an array";
constexpr std::string_view kNewColumnNotText = "adding_new_column_one must be a string";
constexpr std::string_view kFilterTermsMissing = "filter_terms missing";
constexpr std::string_view kOperatorMakesNoColumn = "Operator does not make a column: ";

}  // namespace

Reply handle_apply_filter_set(std::optional<MasterState>& state, const Json& request) {
  const Json& items = request["apply_filter_set"];
  if (!items.is_array()) return error_reply(kFilterSetNotList);
  // Every filter set starts again from the working table: results never accumulate.
  Table table = state->selected_columns.empty()
                    ? state->working_table
                    : project_columns(state->working_table, state->selected_columns);
  apply_filter_entries(table, read_filter_items(items));
  Reply reply = Reply::ok();
  add_table_preview(reply, table);
  state->current_table = std::move(table);
  return reply;
}

Reply handle_adding_new_column_one(std::optional<MasterState>& state, const Json& request) {
  const Json& name_value = request["adding_new_column_one"];
  if (!name_value.is_string()) return error_reply(kNewColumnNotText);
  const std::string& name = name_value.get_ref<const std::string&>();
  const std::optional<std::string> constant = constant_member(request, "new_column_value");
  FilterTerms terms;
  if (!constant) {
    const auto it = request.find("filter_terms");
    if (it == request.end()) return error_reply(kFilterTermsMissing);
    terms = read_filter_terms(*it);
    // Refused before anything changes: such an operator would drop rows or rewrite its source
    // column while the user asked for a new column.
    if (terms_make_no_column(terms)) {
      return error_reply(std::string(kOperatorMakesNoColumn) + terms.filter_name);
    }
  }
  Table working =
      add_new_column(state->working_table, name,
                     constant ? std::optional<std::string_view>(*constant) : std::nullopt, terms);
  Reply reply = Reply::ok();
  add_column_names(reply, "all_cols", working.columns);
  reply.add_reply_text("new_col", name);
  state->working_table = std::move(working);
  return reply;
}

}  // namespace rend
