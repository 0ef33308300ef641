// Text and list operators: "is in", "not in", "is exactly", "not exactly", the four affix
// operators, "only contains" and "delete contains".
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// Whether an ASCII text holds one of a set of ASCII needles, ignoring ASCII letter case, in one
// pass over the text whatever the number of needles (Aho-Corasick: the trie of the needles with
// every transition resolved, so each byte is one table step). Bytes that occur in no needle share
// one column of the table.
class AsciiNeedles {
 public:
  // Nothing when the table would take more than about 64 MiB.
  static std::optional<AsciiNeedles> build(std::span<const std::string> needles) {
    AsciiNeedles search;
    std::size_t total = 0;
    for (const std::string& needle : needles) {
      total += needle.size();
      for (const char byte : needle) search.add_class(fold(byte));
    }
    const std::size_t width = search.class_count_;
    if ((total + 1) * width > kMaxEntries) return std::nullopt;
    // The trie: node 0 is the root; kNone marks a missing edge.
    search.next_.assign(width, kNone);
    search.hit_.assign(1, 0);
    for (const std::string& needle : needles) {
      std::uint32_t node = 0;
      for (const char byte : needle) {
        std::uint32_t& edge = search.next_[node * width + search.class_of(fold(byte))];
        if (edge == kNone) {
          edge = static_cast<std::uint32_t>(search.hit_.size());
          search.hit_.push_back(0);
          search.next_.resize(search.next_.size() + width, kNone);
        }
        node = search.next_[node * width + search.class_of(fold(byte))];
      }
      search.hit_[node] = 1;
    }
    // Breadth first: a missing edge goes where the longest proper suffix's edge goes, and a node
    // whose suffix holds a needle holds one too.
    std::vector<std::uint32_t> suffix(search.hit_.size(), 0);
    std::vector<std::uint32_t> queue;
    for (std::size_t cls = 0; cls < width; ++cls) {
      std::uint32_t& edge = search.next_[cls];
      if (edge == kNone) {
        edge = 0;
      } else {
        queue.push_back(edge);
      }
    }
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::uint32_t node = queue[at];
      search.hit_[node] |= search.hit_[suffix[node]];
      for (std::size_t cls = 0; cls < width; ++cls) {
        std::uint32_t& edge = search.next_[node * width + cls];
        const std::uint32_t fallback = search.next_[suffix[node] * width + cls];
        if (edge == kNone) {
          edge = fallback;
        } else {
          suffix[edge] = fallback;
          queue.push_back(edge);
        }
      }
    }
    return search;
  }

  bool found_in(std::string_view text) const {
    const std::size_t width = class_count_;
    std::uint32_t node = 0;
    for (const char byte : text) {
      node = next_[node * width + class_[static_cast<unsigned char>(byte)]];
      if (hit_[node]) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::size_t kMaxEntries = std::size_t{16} << 20;

  static unsigned char fold(char byte) { return static_cast<unsigned char>(ascii_lower(byte)); }
  void add_class(unsigned char byte) {
    if (class_[byte] != 0) return;
    class_[byte] = static_cast<std::uint8_t>(class_count_++);
    const auto upper = static_cast<unsigned char>(ascii_upper(static_cast<char>(byte)));
    if (upper != byte) class_[upper] = class_[byte];
  }
  std::size_t class_of(unsigned char byte) const { return class_[byte]; }

  std::array<std::uint8_t, 256> class_{};  // 0: a byte of no needle
  std::size_t class_count_ = 1;
  std::vector<std::uint32_t> next_;  // node * class_count_ + class
  std::vector<std::uint8_t> hit_;    // whether a needle ends at the node or at one of its suffixes
};

// Whether each cell text holds one of the values, ignoring letter case: the pattern "(?i)" and the
// escaped values joined by "|". A pattern the engine rejects matches nothing.
//
// Texts and values that are all ASCII skip the engine: on ASCII text its case-insensitive match
// of an ASCII literal is exactly an ASCII case-insensitive substring search. (Not on other text:
// the engine folds the Kelvin sign to k, for one.)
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

  // One needle: a plain search of the lower-cased text is the fastest; more: one pass for all.
  std::optional<AsciiNeedles> many;
  std::string lowered_needle;
  if (ascii_needles && needles.size() > 1) many = AsciiNeedles::build(needles);
  if (ascii_needles && needles.size() == 1) lowered_needle = to_lower(needles.front());
  const bool ascii_search = many || !lowered_needle.empty();
  std::string scratch;
  std::string lowered;
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    const std::string_view text = cell_text(column.cells[row_idx], scratch);
    bool hit;
    if (many && is_ascii(text)) {
      hit = many->found_in(text);
    } else if (!many && ascii_search && ascii_lower(text, lowered)) {
      hit = std::string_view(lowered).find(lowered_needle) != std::string_view::npos;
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
