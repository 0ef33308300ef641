// Queries over tables split into pieces of rows give exactly what the one-thread path gives: the
// same groups in the same first-seen order, the same pivot keys, the same sums to the bit (sums
// are never regrouped), the same kept rows and the same order.
#include "query/keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "query/group.h"
#include "query/query.h"
#include "query/test_support.h"

namespace rend {
namespace {

// Runs `body` with the step over tables of more than one row split into pieces on four threads,
// restoring the default afterwards.
template <typename Body>
auto in_pieces(unsigned threads, Body body) {
  const QueryPieces saved = query_pieces();
  query_pieces() = QueryPieces{2, threads};
  auto result = body();
  query_pieces() = saved;
  return result;
}

std::string outcome_text(const Result<Table>& result) {
  if (!result) return "error: " + result.error().message;
  std::string text;
  for (const std::string& name : result->columns) text += name + "|";
  return text + "\n" + testing::rows_text(*result);
}

// Keys with few and many distinct values, mixed kinds (1 and "1" share a group, null and ""
// too), and numbers whose sums depend on the order of the additions.
Table mixed_table(std::size_t rows, unsigned seed) {
  std::mt19937_64 random(seed);
  Json data = Json::array();
  const char* cities[] = {"Oslo", "Rome", "Lima", "", "1"};
  for (std::size_t row = 0; row < rows; ++row) {
    Json city;
    switch (random() % 7) {
      case 0:
        city = nullptr;
        break;
      case 1:
        city = 1;
        break;
      default:
        city = cities[random() % 5];
    }
    const Json code = "c" + std::to_string(random() % (rows / 3 + 1));
    Json value;
    switch (random() % 9) {
      case 0:
        value = 1e16;
        break;  // later small values vanish into it
      case 1:
        value = -1e16;
        break;
      case 2:
        value = nullptr;
        break;
      case 3:
        value = " 2.5 ";
        break;
      case 4:
        value = "nan";
        break;
      case 5:
        value = -0.0;
        break;
      default:
        value = static_cast<double>(random() % 2000) / 7.0 - 100;
    }
    const Json count = static_cast<std::uint64_t>(random() % 5);
    data.push_back(Json::array({city, code, value, count, static_cast<std::uint64_t>(row)}));
  }
  return testing::table_of({"city", "code", "value", "count", "row"}, data.dump());
}

TEST(QueryPieces, TheDataRegroupsBadly) {
  // Guard for the cases below: summing each piece on its own and adding the pieces' sums would
  // give different totals on this table, so identical results show that sums keep row order.
  const Table table = mixed_table(3000, 7);
  const std::size_t pieces = in_pieces(4, [&] { return query_piece_count(table.row_count); });
  ASSERT_GT(pieces, 1u);
  std::size_t differing = 0;
  for (const std::string_view city : {"Oslo", "Rome", "Lima"}) {
    double in_order = 0.0;
    std::vector<double> partial(pieces, 0.0);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      for (std::size_t row = piece_begin(table.row_count, pieces, piece);
           row < piece_begin(table.row_count, pieces, piece + 1); ++row) {
        const CellValue& key = table.cell(row, 0);
        const CellValue& cell = table.cell(row, 2);
        if (!key.is_text() || key.as_text() != city || !cell.is_number()) continue;
        in_order += cell.number();
        partial[piece] += cell.number();
      }
    }
    double regrouped = 0.0;
    for (const double sum : partial) regrouped += sum;
    if (round4(in_order).number() != round4(regrouped).number()) ++differing;
  }
  EXPECT_GT(differing, 0u);
}

TEST(QueryPieces, SameResultsAsOneThread) {
  const auto agg = [](const char* name, const char* column) { return ResultCol{name, column, ""}; };
  const auto where = [](const char* column, const char* op, const char* value,
                        bool join_or = false) {
    return Condition{column, op, value, join_or};
  };
  const auto group = [](std::vector<std::string> group_by, std::vector<ResultCol> results,
                        std::vector<std::string> pivot = {}) {
    GroupSettings settings;
    settings.group_by = std::move(group_by);
    settings.result_cols = std::move(results);
    settings.pivot_columns = std::move(pivot);
    return settings;
  };
  const auto filtered = [](std::vector<Condition> conditions) {
    GroupSettings settings;
    settings.conditions = std::move(conditions);
    return settings;
  };
  const auto ordered = [](std::vector<OrderBy> order_by) {
    GroupSettings settings;
    settings.order_by = std::move(order_by);
    return settings;
  };
  GroupSettings everything = group({"city"}, {agg("Sum", "value"), agg("Count", "row")});
  everything.conditions = {where("count", ">", "0")};
  everything.having = {where("row Count", ">", "1")};
  everything.order_by = {OrderBy{"value Sum", true}};
  const struct {
    const char* what;
    GroupSettings settings;
  } cases[] = {
      {"group by one key, every aggregation",
       group({"city"},
             {agg("Sum", "value"), agg("Count", "value"), agg("Average", "value"),
              agg("Minimum", "value"), agg("Maximum", "value"), agg("Distinct Count", "code")})},
      {"group by two keys",
       group({"city", "code"}, {agg("Sum", "value"), agg("Average", "value")})},
      {"group by two keys of few values each",
       group({"city", "count"},
             {agg("Average", "value"), agg("Count", "row"), agg("Sum", "value")})},
      {"group by a key of mostly distinct values", group({"code"}, {agg("Sum", "value")})},
      {"group by a number column",
       group({"count"}, {agg("Maximum", "value"), agg("Sum", "count")})},
      {"pivot", group({"city"}, {agg("Sum", "value")}, {"count"})},
      {"pivot on two columns, two results",
       group({"count"}, {agg("Sum", "value"), agg("Minimum", "value")}, {"city", "count"})},
      {"where", filtered({where("city", "=", "1"), where("value", ">", "10", true),
                          where("code", "LIKE", "c1")})},
      {"where in",
       filtered({where("code", "NOT IN", "c1,c2,c3,c10"), where("city", "IS NOT EMPTY", "")})},
      {"order by", ordered({{"city", false}, {"value", true}, {"row", false}})},
      {"order by a number column", ordered({{"count", true}, {"row", false}})},
      {"where, group, having, order", everything},
      {"an unknown aggregation", group({"city"}, {agg("Median", "value")})},
  };
  for (const std::size_t rows : {2, 3, 17, 1000, 5000}) {
    const Table table = mixed_table(rows, static_cast<unsigned>(rows));
    for (const auto& test_case : cases) {
      const std::string one =
          in_pieces(1, [&] { return outcome_text(run_query(table, test_case.settings)); });
      for (const unsigned threads : {2u, 4u, 7u}) {
        const std::string split =
            in_pieces(threads, [&] { return outcome_text(run_query(table, test_case.settings)); });
        EXPECT_EQ(split, one) << test_case.what << ", " << rows << " rows, " << threads
                              << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace rend
