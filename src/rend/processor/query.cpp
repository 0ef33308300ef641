// The apply_sql_builder request: the query read from the request, run over the working table.
#include "query/query.h"

#include "processor/fields.h"
#include "processor/handlers.h"

namespace rend {

Reply handle_apply_sql_builder(std::optional<MasterState>& state, const Json& request) {
  const GroupSettings settings = read_group_settings(request);
  Result<Table> result = run_query(state->working_table, settings);
  if (!result) return error_reply(result.error().message);
  Reply reply = Reply::ok();
  add_table_preview(reply, *result);
  state->current_table = std::move(*result);
  return reply;
}

}  // namespace rend
