// The "replace" operator: old texts to new texts, matched ignoring case, longest first.
#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "core/cell_text.h"
#include "core/utf8.h"
#include "filters/filter_sets.h"
#include "filters/operators.h"

namespace rend {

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
        const std::size_t len = std::max<std::size_t>(utf8_sequence_length(text, at), 1);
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

}  // namespace rend
