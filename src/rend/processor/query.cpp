// The apply_sql_builder request: the query read from the request, run over the working table.
#include "query/query.h"

#include "processor/fields.h"
#include "processor/handlers.h"

namespace rend {

Reply handle_apply_sql_builder(std::optional<MasterState>& state, const Json& request) {
  if (!state) return error_reply(kNoMasterFile);
  const GroupSettings settings = read_group_settings(request);
  Result<Table> result = run_query(state->working_table, settings);
  if (!result) return error_reply(result.error().message);
  state->current_table = std::move(*result);
  Reply reply = Reply::ok();
  return add_table_preview(reply, state->current_table);
}

}  // namespace rend
