// Row objects and the DataPreview of a table, written straight to JSON text.
//
// A row object maps column names to cells. When two columns share a name the object holds the
// name once, at its first position, with the later column's cell ({"A": second A's cell}).
// Names and text cells are cut as replies cut the texts the page draws (`reply_text`).
#include "processor/preview.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/json_text.h"

namespace rend {

namespace {

constexpr std::size_t kPreviewEdge = 10;
constexpr std::size_t kPreviewWhole = 20;
constexpr std::size_t kSeparatorRows = 3;

struct KeyPlan {
  std::string key_json;  // the key as JSON text, with its colon
  std::size_t col_idx;   // the column whose cell the key takes
};

// The keys of a row object in order, each with the column that supplies its value.
std::vector<KeyPlan> key_plan(std::span<const std::string> all, ColumnSpan span) {
  std::vector<KeyPlan> plan;
  // Keys are the names as the reply cuts them: two names the cut makes equal are one key to
  // the page, so they are one key here too (never a repeated key, and no hash of a huge name).
  std::unordered_map<std::string, std::size_t> position;  // key JSON -> index in plan
  const auto columns = all.subspan(span.start, span.count);
  for (std::size_t col_idx = 0; col_idx < columns.size(); ++col_idx) {
    std::string key_json;
    append_json_reply_string(key_json, columns[col_idx]);
    key_json += ':';
    const auto [at, inserted] = position.try_emplace(key_json, plan.size());
    if (!inserted) {
      plan[at->second].col_idx = span.start + col_idx;
      continue;
    }
    plan.push_back({std::move(key_json), span.start + col_idx});
  }
  return plan;
}

void write_rows(std::string& out, const Table& table, const std::vector<KeyPlan>& plan,
                std::size_t first, std::size_t count, bool& any) {
  for (std::size_t row_idx = first; row_idx < first + count; ++row_idx) {
    if (any) out += ',';
    any = true;
    out += '{';
    bool first_key = true;
    for (const KeyPlan& entry : plan) {
      if (!first_key) out += ',';
      first_key = false;
      out += entry.key_json;
      append_json_reply_cell(out, table.cell(row_idx, entry.col_idx));
    }
    out += '}';
  }
}

}  // namespace

ColumnSpan all_columns(const Table& table) { return {0, table.columns.size()}; }

void write_preview_rows(std::string& out, const Table& table, std::size_t first,
                        std::size_t count) {
  write_preview_rows(out, table, first, count, all_columns(table));
}

void write_preview_rows(std::string& out, const Table& table, std::size_t first, std::size_t count,
                        ColumnSpan span) {
  const auto plan = key_plan(table.columns, span);
  bool any = false;
  out += '[';
  write_rows(out, table, plan, first, count, any);
  out += ']';
}

std::string table_preview(const Table& table) {
  const std::size_t width = table.columns.size();
  const ColumnSpan span{0, std::min(width, kPreviewColumns)};
  std::string out = "{\"columns\":";
  append_json_reply_strings(out, std::span<const std::string>(table.columns).first(span.count));
  out += ",\"rows\":[";
  const auto plan = key_plan(table.columns, span);
  const std::size_t rows = table.row_count;
  bool any = false;
  if (rows <= kPreviewWhole) {
    write_rows(out, table, plan, 0, rows, any);
  } else {
    write_rows(out, table, plan, 0, kPreviewEdge, any);
    std::string separator = "{";
    for (std::size_t idx = 0; idx < plan.size(); ++idx) {
      if (idx != 0) separator += ',';
      separator += plan[idx].key_json;
      separator += "\"...\"";
    }
    separator += '}';
    for (std::size_t sep = 0; sep < kSeparatorRows; ++sep) {
      out += ',';
      out += separator;
    }
    write_rows(out, table, plan, rows - kPreviewEdge, kPreviewEdge, any);
  }
  out += ']';
  if (span.count < width) {
    out += ",\"column_start\":0,\"column_count\":";
    append_json_uint(out, width);
  }
  out += '}';
  return out;
}

}  // namespace rend
