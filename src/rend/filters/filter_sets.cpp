// Running filter sets, the "replace", "math" and "concat_columns" operators, and created columns.
#include "filters/filter_sets.h"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "filters/math_eval.h"
#include "processor/entry.h"

namespace rend {

namespace {

constexpr std::string_view kNoOperator = "None";
constexpr std::string_view kAscending = "ASC";
constexpr std::string_view kJoinedColumns = "from_columns";

// The value of `key` when it is a JSON string, else the fallback.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback) {
  if (!object.is_object()) return std::string(fallback);
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

std::size_t utf8_length_at(std::string_view text, std::size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(len, text.size() - pos);
}

}  // namespace

FilterItem read_filter_item(const Json& item) {
  FilterItem read;
  read.column = text_or(item, "column", "");
  read.name = text_or(item, "name", "");
  read.value = text_or(item, "value", "");
  read.sort = text_or(item, "sort", kNoOperator);
  return read;
}

void apply_filter_entries(Table& table, const Json& items) {
  if (!items.is_array()) return;
  for (const Json& entry : items) {
    const FilterItem item = read_filter_item(entry);
    // Each row sorts before its own operator; the last sorting row gives the primary order.
    if (item.sort != kNoOperator) {
      table = sort_rows_by_column(table, item.column, item.sort == kAscending);
    }
    if (item.name == kNoOperator) continue;
    std::optional<ReplaceMap> replacements;
    if (item.name == "replace") replacements = parse_replace_pairs(item.value);
    const std::vector<std::string> values = split_list(item.value, ',');
    table = apply_filter(table, item.name, item.column, values,
                         replacements ? &*replacements : nullptr, std::nullopt, "", "");
  }
}

ReplaceMap parse_replace_pairs(std::string_view text) {
  ReplaceMap pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view part = text.substr(start, comma - start);
    if (const std::size_t colon = part.find(':'); colon != std::string_view::npos) {
      pairs.insert_or_assign(std::string(trim_unicode(part.substr(0, colon))),
                             std::string(trim_unicode(part.substr(colon + 1))));
    }
    start = comma + 1;
  }
  return pairs;
}

// Worked example: the pairs a:1 and ab:2 on the text "abab" give "22": the alternatives are
// tried longest first, so "ab" wins at each position. Matching ignores case, the map does not:
// Apple:pear replaces apple, APPLE and Apple alike. An empty old text matches nothing.
Table replace_operator(const FilterInput& input) {
  if (input.replacements == nullptr || !input.col_idx) return input.table;
  std::vector<const ReplaceMap::value_type*> ordered;
  for (const auto& pair : *input.replacements) ordered.push_back(&pair);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* left, const auto* right) {
    return left->first.size() > right->first.size();
  });
  std::string pattern = "(?i)";
  std::unordered_map<std::string, std::string_view> by_lower;
  for (std::size_t idx = 0; idx < ordered.size(); ++idx) {
    if (idx != 0) pattern += '|';
    pattern += RE2::QuoteMeta(ordered[idx]->first);
    by_lower.insert_or_assign(to_lower(ordered[idx]->first), ordered[idx]->second);
  }
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 regex(pattern, options);
  if (!regex.ok()) return input.table;

  const Column& source = input.table.column(*input.col_idx);
  ColumnBuilder builder(source.cells.size());
  builder.keep(source);
  std::string scratch;
  std::string replaced;
  std::string lowered;
  for (const CellValue& cell : source.cells) {
    std::string_view text;
    if (cell.is_text()) {
      text = cell.as_text();
    } else {
      scratch.clear();
      append_value_text(scratch, cell);
      text = scratch;
    }
    replaced.clear();
    bool changed = false;
    std::size_t pos = 0;
    re2::StringPiece match;
    while (pos <= text.size() && regex.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
      const std::size_t at = static_cast<std::size_t>(match.data() - text.data());
      replaced.append(text.substr(pos, at - pos));
      if (match.empty()) {  // only the empty alternative matched here: step over one character
        if (at >= text.size()) {
          pos = text.size() + 1;
          break;
        }
        const std::size_t len = utf8_length_at(text, at);
        replaced.append(text.substr(at, len));
        pos = at + len;
        continue;
      }
      lowered.clear();
      append_lower(lowered, std::string_view(match.data(), match.size()));
      const auto found = by_lower.find(lowered);
      if (found != by_lower.end()) {
        replaced.append(found->second);
        changed = true;
      } else {
        replaced.append(match.data(), match.size());
      }
      pos = at + match.size();
    }
    if (pos < text.size()) replaced.append(text.substr(pos));
    if (!changed && cell.is_text()) {
      builder.push(cell);
    } else {
      builder.push_text(changed ? std::string_view(replaced) : text);
    }
  }
  return write_column(input.table, input.table.columns[*input.col_idx], builder.finish());
}

std::optional<ColumnPtr> math_operator_cells(const Column& column,
                                             std::span<const std::string> values) {
  if (values.empty()) return std::nullopt;
  return math_cells(column, values.front());
}

Table concat_columns_operator(const FilterInput& input) {
  return populate_column(input.table, input.values, input.output_column, input.true_label);
}

FilterTerms read_filter_terms(const Json& terms) {
  FilterTerms read;
  read.from_col = text_or(terms, "from_col", "");
  read.filter_name = text_or(terms, "filter_name", "");
  read.filter_value = text_or(terms, "filter_value", "");
  read.true_value = text_or(terms, "true_value", "");
  read.false_value = text_or(terms, "false_value", "");
  if (terms.is_object()) {
    if (const auto it = terms.find("populate_cols"); it != terms.end() && it->is_array()) {
      read.populate_cols = string_items(*it);
    }
  }
  read.col_seperator = text_or(terms, "col_seperator", "");
  return read;
}

NewColumn read_new_column(const Json& item) {
  NewColumn read;
  read.column = text_or(item, "column", "");
  read.value = text_or(item, "value", "");
  if (item.is_object()) {
    if (const auto it = item.find("filter_terms"); it != item.end()) {
      read.filter_terms = read_filter_terms(*it);
    }
  }
  return read;
}

// Worked example: joining A (null) and B ("x") with " - " gives " - x", trimmed to "- x".
Table populate_column(const Table& table, std::span<const std::string> names,
                      std::optional<std::string_view> output_name, std::string_view separator) {
  std::vector<std::size_t> positions;
  for (const std::string& name : names) {
    if (const auto col_idx = table.find(trim_unicode(name))) positions.push_back(*col_idx);
  }
  const std::string_view target =
      output_name ? *output_name : (names.empty() ? std::string_view() : names.front());
  const bool exists = table.find(target).has_value();
  if (!exists && target.empty()) return table;

  ColumnBuilder builder(table.row_count);
  std::string joined;
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    joined.clear();
    for (std::size_t pos = 0; pos < positions.size(); ++pos) {
      if (pos != 0) joined += separator;
      append_value_text(joined, table.cell(row_idx, positions[pos]));
    }
    builder.push_text(trim_unicode(joined));
  }
  return write_column(table, target, builder.finish());
}

Table add_new_column(const Table& table, std::string_view name,
                     std::optional<std::string_view> constant, const FilterTerms& terms) {
  if (constant) {
    Table result = table;
    add_constant_column(result, name, *constant);
    return result;
  }
  if (terms.from_col == kJoinedColumns) {
    return populate_column(table, terms.populate_cols, name, terms.col_seperator);
  }
  const std::vector<std::string> values = split_list(terms.filter_value, ',');
  return apply_filter(table, terms.filter_name, terms.from_col, values, nullptr, name,
                      terms.true_value, terms.false_value);
}

}  // namespace rend
