// Shared pieces of the xlsx and xlsb readers.
#include "workbook/ooxml.h"

#include "core/ascii.h"
#include "core/utf8.h"

namespace rend {
namespace {

// The code unit of an "_xHHHH_" escape at `pos`, or -1.
long escape_at(std::string_view text, std::size_t pos) {
  // The length test comes first, so the reads up to pos + 6 stay inside the text; an escape is
  // exactly seven characters.
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return -1;
  }
  long unit = 0;
  for (std::size_t idx = pos + 2; idx < pos + 6; ++idx) {
    const int digit = hex_digit_value(text[idx]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

void unescape_ooxml_text(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::string units;  // a run of escapes as UTF-16LE, so that surrogate pairs join
  std::size_t pos = 0;
  while (pos < text.size()) {
    const long unit = escape_at(text, pos);
    if (unit < 0) {
      // A plain character ends a run of escapes, so the gathered units must be written before it
      // to keep the order.
      append_utf16(out, units, true);
      units.clear();
      out.push_back(text[pos++]);
      continue;
    }
    // Low byte first: "_xD83D__xDE00_" gathers 3D D8 00 DE, which decodes as the single character
    // U+1F600.
    units.push_back(static_cast<char>(unit & 0xFF));
    units.push_back(static_cast<char>(unit >> 8));
    // Steps over the whole escape, so an underscore it yields cannot open another: "_x005F_x000D_"
    // leaves "x000D_" to be copied as plain text.
    pos += 7;
  }
  append_utf16(out, units, true);
  text = std::move(out);
}

std::string sheet_part_for(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const Relationship& relationship : relationships) {
    if (relationship.id == id) return relationship.target;
  }
  return "";
}

std::string related_part(const std::vector<Relationship>& relationships, std::string_view kind,
                         std::string_view workbook_part, std::string_view fallback_file) {
  if (auto target = relationship_target(relationships, kind)) return std::move(*target);
  return resolve_target(workbook_part, fallback_file);
}

}  // namespace rend
