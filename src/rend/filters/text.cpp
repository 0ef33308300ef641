// Text and list operators: "is in", "not in", "is exactly", "not exactly", the four affix
// operators, "only contains" and "delete contains".
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/text_set.h"
#include "filters/operators.h"

namespace rend {

namespace {

// The lower-cased text, written to `scratch`.
std::string_view lower_view(std::string_view text, std::string& scratch) {
  if (ascii_lower(text, scratch)) return scratch;
  scratch.clear();
  append_lower(scratch, text);
  return scratch;
}

std::vector<std::string> non_empty(std::span<const std::string> values) {
  std::vector<std::string> out;
  for (const std::string& value : values) {
    if (!value.empty()) out.push_back(value);
  }
  return out;
}

std::vector<std::string> folded(std::span<const std::string> values) {
  std::vector<std::string> out;
  for (const std::string& value : values) {
    if (!value.empty()) out.push_back(to_lower(value));
  }
  return out;
}

// --- "is in" / "not in" ------------------------------------------------------------------------

// Numeric mode when any cell is a number, or when every cell is null, blank or a numeric text.
bool list_numeric_mode(const Column& column) {
  bool all_numeric = true;
  for (const CellValue& cell : column.cells) {
    if (cell.is_number()) return true;
    if (!all_numeric || cell.is_null()) continue;
    if (!cell.is_text()) {
      all_numeric = false;
    } else if (!is_blank(cell.as_text()) && !parse_number(cell.as_text())) {
      all_numeric = false;
    }
  }
  return all_numeric;
}

// Flags whether each cell is in the value list (`member`) and returns `member == wanted`.
RowMask list_mask(const Column& column, std::span<const std::string> values, bool wanted) {
  RowMask mask(column.cells.size());
  if (list_numeric_mode(column)) {
    std::vector<double> numbers;
    for (const std::string& value : values) {
      auto number = parse_number(value);
      if (number && *number == *number) numbers.push_back(*number);  // NaN equals nothing
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
      auto number = cell_number(column.cells[row_idx]);
      const bool member = number && std::binary_search(numbers.begin(), numbers.end(), *number);
      mask[row_idx] = member == wanted;
    }
    return mask;
  }
  TextIdSet texts(values.size());
  for (const std::string& value : values) {
    if (!value.empty()) texts.insert(value, true);
  }
  std::string scratch;
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const bool member = texts.contains(cell_text(column.cells[row_idx], scratch));
    mask[row_idx] = member == wanted;
  }
  return mask;
}

// --- "is exactly" / "not exactly" --------------------------------------------------------------

std::optional<RowMask> exact_mask(const Column& column, std::span<const std::string> values,
                                  bool wanted) {
  if (values.empty()) return std::nullopt;
  const std::vector<std::string> folds = folded(values);
  TextIdSet texts(folds.size());
  for (const std::string& fold : folds) texts.insert(fold, true);
  RowMask mask(column.cells.size());
  std::string scratch;
  std::string lowered;
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const std::string_view text = trim_unicode(cell_text(column.cells[row_idx], scratch));
    mask[row_idx] = texts.contains(lower_view(text, lowered)) == wanted;
  }
  return mask;
}

// --- affixes -----------------------------------------------------------------------------------

enum class Affix { kPrefix, kSuffix };

std::optional<RowMask> affix_mask(const Column& column, std::span<const std::string> values,
                                  Affix affix, bool wanted) {
  const std::vector<std::string> folds = folded(values);
  if (folds.empty()) return std::nullopt;
  RowMask mask(column.cells.size());
  std::string scratch;
  std::string lowered;
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const std::string_view text = lower_view(cell_text(column.cells[row_idx], scratch), lowered);
    const bool hit = std::any_of(folds.begin(), folds.end(), [&](const std::string& fold) {
      return affix == Affix::kPrefix ? text.starts_with(fold) : text.ends_with(fold);
    });
    mask[row_idx] = hit == wanted;
  }
  return mask;
}

// --- "only contains" / "delete contains" -------------------------------------------------------

// Whether each cell text holds one of the values, ignoring letter case: the pattern "(?i)" and the
// escaped values joined by "|". A pattern the engine rejects matches nothing.
//
// Texts and values that are all ASCII skip the engine: on ASCII text its case-insensitive match
// of an ASCII literal is exactly an ASCII case-insensitive substring search.
RowMask contains_mask(const Column& column, std::span<const std::string> values, bool wanted) {
  const std::vector<std::string> needles = non_empty(values);
  std::string pattern = "(?i)";
  bool ascii_needles = true;
  for (std::size_t idx = 0; idx < needles.size(); ++idx) {
    if (idx > 0) pattern += '|';
    pattern += RE2::QuoteMeta(needles[idx]);
    ascii_needles = ascii_needles && is_ascii(needles[idx]);
  }
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 regex(pattern, options);
  RowMask mask(column.cells.size(), wanted ? 0 : 1);
  if (!regex.ok()) return mask;

  std::vector<std::string> lowered_needles;
  if (ascii_needles) {
    for (const std::string& needle : needles) lowered_needles.push_back(to_lower(needle));
  }
  std::string scratch;
  std::string lowered;
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const std::string_view text = cell_text(column.cells[row_idx], scratch);
    bool hit;
    if (ascii_needles && ascii_lower(text, lowered)) {
      const std::string_view low = lowered;
      hit = std::any_of(
          lowered_needles.begin(), lowered_needles.end(),
          [&](const std::string& needle) { return low.find(needle) != std::string_view::npos; });
    } else {
      hit = RE2::PartialMatch(text, regex);
    }
    mask[row_idx] = hit == wanted;
  }
  return mask;
}

bool has_non_empty(std::span<const std::string> values) {
  return std::any_of(values.begin(), values.end(),
                     [](const std::string& value) { return !value.empty(); });
}

}  // namespace

std::optional<RowMask> is_in_mask(const Column& column, std::span<const std::string> values) {
  return list_mask(column, values, true);
}
std::optional<RowMask> not_in_mask(const Column& column, std::span<const std::string> values) {
  return list_mask(column, values, false);
}

std::optional<RowMask> is_exactly_mask(const Column& column, std::span<const std::string> values) {
  return exact_mask(column, values, true);
}
std::optional<RowMask> not_exactly_mask(const Column& column, std::span<const std::string> values) {
  return exact_mask(column, values, false);
}

std::optional<RowMask> starts_with_mask(const Column& column, std::span<const std::string> values) {
  return affix_mask(column, values, Affix::kPrefix, true);
}
std::optional<RowMask> not_starts_with_mask(const Column& column,
                                            std::span<const std::string> values) {
  return affix_mask(column, values, Affix::kPrefix, false);
}
std::optional<RowMask> ends_with_mask(const Column& column, std::span<const std::string> values) {
  return affix_mask(column, values, Affix::kSuffix, true);
}
std::optional<RowMask> not_ends_with_mask(const Column& column,
                                          std::span<const std::string> values) {
  return affix_mask(column, values, Affix::kSuffix, false);
}

std::optional<RowMask> only_contains_mask(const Column& column,
                                          std::span<const std::string> values) {
  if (!has_non_empty(values)) return std::nullopt;
  return contains_mask(column, values, true);
}
std::optional<RowMask> delete_contains_keep(const Column& column,
                                            std::span<const std::string> values) {
  if (!has_non_empty(values)) return std::nullopt;
  return contains_mask(column, values, false);
}

}  // namespace rend
