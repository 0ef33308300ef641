// Running a query's steps in their fixed order.
#include "query/query.h"

#include "query/group.h"
#include "query/order.h"
#include "query/where.h"

namespace rend {

Result<Table> run_query(Table table, const GroupSettings& settings) {
  Result<Table> step = apply_where(table, settings.conditions);
  if (!step) return step;
  table = std::move(*step);

  const bool grouped = !settings.group_by.empty();
  // Can be true without group_by: no pivot is made then, but apply_having gets a group count of 0,
  // so a condition naming the only result sums the whole row.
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

  // Added after HAVING and ORDER BY, so the total row is neither filtered nor sorted in among the
  // groups, and it covers only the groups that were kept.
  if (grouped) add_totals(table, settings.group_by.size());
  return table;
}

}  // namespace rend
