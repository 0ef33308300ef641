#pragma once
// The query builder: one query (GroupSettings) run over a copy of the working table, in a fixed
// order: WHERE (where.h), GROUP BY or pivot with aggregations (group.h), HAVING (where.h), ORDER
// BY (order.h), totals (group.h).
//
// Every step takes a table and returns a new one (columns shared where they are unchanged), or the
// user-visible error text of its first fault. A failing query changes nothing of its caller's.
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kHavingFailed = "Having failed: ";

// One row of "conditions" or "having", with the defaults a request's missing keys take.
struct Condition {
  std::string column;    // matched exactly against column names
  std::string op = "=";  // one of the twelve operators; any other text is false for every cell
  std::string value;     // as read; trimmed of Unicode white space when used
  bool join_or = false;  // "join" is exactly "OR"; ignored on the first condition of a list
};

// One aggregation of a query.
struct ResultCol {
  std::string agg;     // "Sum", "Count", "Average", "Minimum", "Maximum", "Distinct Count"
  std::string column;  // the column aggregated
  std::string name;    // the output name when its trimmed form is not empty (see result_col_name)
};

struct OrderBy {
  std::string column;
  bool descending = false;  // "direction" is exactly "DESC"
};

struct GroupSettings {
  std::vector<std::string> group_by;
  std::vector<ResultCol> result_cols;
  std::vector<Condition> conditions;
  std::vector<Condition> having;
  std::vector<OrderBy> order_by;
  std::vector<std::string> pivot_columns;
};

// WHERE, GROUP BY (or pivot), HAVING, ORDER BY and totals, in that order; the first failing step
// ends the query with its text. Only a HAVING error is prefixed ("Having failed: ...").
Result<Table> run_query(Table table, const GroupSettings& settings);

}  // namespace rend
