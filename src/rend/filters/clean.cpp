// Cleaning and extracting operators: the four row-dropping "delete ..." operators, "char extract"
// and "convert".
#include <charconv>

#include "core/cell_text.h"
#include "core/text_set.h"
#include "filters/operators.h"

namespace rend {
namespace {

constexpr std::size_t kInitialDistinct = 1024;

// The id of every row's cell text in first-seen order.
template <typename Visit>
void for_each_text_id(const Column& column, Visit visit) {
  TextIdSet seen(std::min(column.cells.size(), kInitialDistinct));
  visit_text_ids(column, seen, visit);
}

RowMask blank_mask(const Column& column, bool wanted) {
  RowMask mask(column.cells.size());
  for (std::size_t row_idx = 0; row_idx < mask.size(); ++row_idx) {
    mask[row_idx] = is_blank_cell(column.cells[row_idx]) == wanted;
  }
  return mask;
}

// --- "char extract" ----------------------------------------------------------------------------

enum class ExtractMode { kFirst, kLast, kWhole };

struct CharExtract {
  ExtractMode mode = ExtractMode::kWhole;
  std::uint64_t count = 0;
};

// "left:3", "LEFT : 2", "right:+2": a mode word and a count around the first colon. The count is
// an unsigned decimal with at most one leading "+"; anything else reads as nothing.
std::optional<CharExtract> read_char_extract(std::string_view value) {
  value = trim_unicode(value);
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view digits = trim_unicode(value.substr(colon + 1));
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  CharExtract extract;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), extract.count);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (digits.front() < '0' || digits.front() > '9') return std::nullopt;  // from_chars took a sign
  const std::string word = to_lower(trim_unicode(value.substr(0, colon)));
  if (word == "left" || word == "start" || word == "begin" || word == "first") {
    extract.mode = ExtractMode::kFirst;
  } else if (word == "right" || word == "end" || word == "last") {
    extract.mode = ExtractMode::kLast;
  }
  return extract;
}

bool starts_code_point(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The first or last `count` code points of a UTF-8 text (all of it when it has fewer).
std::string_view cut_text(std::string_view text, const CharExtract& extract) {
  std::uint64_t seen = 0;
  switch (extract.mode) {
    case ExtractMode::kFirst:
      for (std::size_t idx = 0; idx < text.size(); ++idx) {
        if (!starts_code_point(text[idx])) continue;
        if (seen == extract.count) return text.substr(0, idx);
        ++seen;
      }
      return text;
    case ExtractMode::kLast:
      if (extract.count == 0) return text;
      for (std::size_t idx = text.size(); idx-- > 0;) {
        if (starts_code_point(text[idx]) && ++seen == extract.count) return text.substr(idx);
      }
      return text;
    case ExtractMode::kWhole:
      break;
  }
  return text;
}

}  // namespace

std::optional<RowMask> delete_duplicates_keep(const Column& column, std::span<const std::string>) {
  RowMask keep(column.cells.size());
  for_each_text_id(
      column, [&](std::size_t row_idx, TextIdSet::Found found) { keep[row_idx] = found.inserted; });
  return keep;
}

std::optional<RowMask> delete_all_duplicates_keep(const Column& column,
                                                  std::span<const std::string>) {
  std::vector<std::uint32_t> ids(column.cells.size());
  std::vector<std::uint32_t> counts;
  for_each_text_id(column, [&](std::size_t row_idx, TextIdSet::Found found) {
    if (found.inserted) counts.push_back(0);
    ++counts[found.id];
    ids[row_idx] = found.id;
  });
  RowMask keep(column.cells.size());
  for (std::size_t row_idx = 0; row_idx < keep.size(); ++row_idx) {
    keep[row_idx] = counts[ids[row_idx]] == 1;
  }
  return keep;
}

std::optional<RowMask> delete_empty_keep(const Column& column, std::span<const std::string>) {
  return blank_mask(column, false);
}

std::optional<RowMask> delete_non_empty_keep(const Column& column, std::span<const std::string>) {
  return blank_mask(column, true);
}

std::optional<ColumnPtr> char_extract_cells(const Column& column,
                                            std::span<const std::string> values) {
  if (values.empty()) return std::nullopt;
  const auto extract = read_char_extract(values.front());
  if (!extract) return std::nullopt;
  // Cut texts of text cells point into the source column's storage; rendered texts are copied.
  ColumnBuilder builder(column.cells.size());
  builder.keep(column);
  std::string scratch;
  for (const CellValue& cell : column.cells) {
    if (cell.is_text()) {
      builder.push(CellValue::text_ref(cut_text(cell.as_text(), *extract)));
    } else {
      builder.push_text(cut_text(cell_text(cell, scratch), *extract));
    }
  }
  return builder.finish();
}

Table convert_table(const FilterInput& input) {
  Table result = input.table;
  coerce_numeric_column(result, input.column);
  return result;
}

}  // namespace rend
