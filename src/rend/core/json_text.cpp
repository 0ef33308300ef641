// Compact JSON text, written the way the JSON library's dump() writes it, without a DOM.
#include "core/json_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/cell_text.h"
#include "core/utf8.h"

namespace rend {

namespace {

// 0: copy as is; 1: needs an escape; 2: start of a multi-byte sequence (validated).
constexpr std::array<std::uint8_t, 256> make_string_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int byte = 0; byte < 0x20; ++byte) classes[byte] = 1;
  classes['"'] = 1;
  classes['\\'] = 1;
  for (int byte = 0x80; byte < 0x100; ++byte) classes[byte] = 2;
  return classes;
}
constexpr auto kStringClasses = make_string_classes();

}  // namespace

std::string_view reply_text_kept(std::string_view text) {
  if (text.size() <= kReplyTextCut.bytes) return text;
  std::size_t end = kReplyTextCut.bytes;
  // Back over the continuation bytes of a code point that the limit splits (at most three: a
  // longer run is not UTF-8, and the writer turns it into U+FFFD wherever it is cut).
  for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) {
    --end;
  }
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = kReplyTextCut.bytes;
  return text.substr(0, end);
}

std::string reply_text(std::string_view text) {
  const std::string_view kept = reply_text_kept(text);
  std::string out(kept);
  if (kept.size() < text.size()) out += kReplyTextCut.mark;
  return out;
}

namespace {

// The inside of a JSON string literal, without its quotes.
void append_json_string_body(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    const std::uint8_t cls = kStringClasses[byte];
    if (cls == 0) {
      ++pos;
      continue;
    }
    if (cls == 2) {
      const Utf8Match match =
          match_utf8(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
      if (match.valid()) {
        pos += match.length;
        continue;
      }
      // One U+FFFD for the whole maximal invalid subsequence, as decode_utf8_lossy writes it.
      out.append(text.data() + run, pos - run);
      out += kReplacementUtf8;
      pos += match.invalid_length();
      run = pos;
      continue;
    }
    out.append(text.data() + run, pos - run);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    ++pos;
    run = pos;
  }
  out.append(text.data() + run, pos - run);
}

// A JSON list of texts, each written by `append_one`.
void append_json_list(std::string& out, std::span<const std::string> values,
                      void (*append_one)(std::string&, std::string_view)) {
  out += '[';
  for (std::size_t idx = 0; idx < values.size(); ++idx) {
    if (idx != 0) out += ',';
    append_one(out, values[idx]);
  }
  out += ']';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_json_string_body(out, text);
  out += '"';
}

void append_json_reply_string(std::string& out, std::string_view text) {
  const std::string_view kept = reply_text_kept(text);
  out += '"';
  append_json_string_body(out, kept);
  if (kept.size() < text.size()) out += kReplyTextCut.mark;
  out += '"';
}

void append_json_reply_cell(std::string& out, const CellValue& cell) {
  if (cell.is_text()) {
    append_json_reply_string(out, cell.as_text());
  } else {
    append_json_cell(out, cell);
  }
}

void append_json_reply_strings(std::string& out, std::span<const std::string> values) {
  append_json_list(out, values, append_json_reply_string);
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (digits.find_first_of(".eE") != std::string_view::npos) {
    out += digits;
    return;
  }
  // A whole value written out: from 2^53 up that is the exact binary value (98765432109876543
  // read as a float prints 98765432109876544), so take the cell's float text instead, whose
  // digits are the shortest that read back (98765432109876540), as a saved file writes it.
  if (std::fabs(value) >= 0x1p53) {
    append_float_text(out, value);
  } else {
    out += digits;
  }
  out += ".0";
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_json_uint(std::string& out, std::uint64_t value) { append_integer(out, value); }

void append_json_int(std::string& out, std::int64_t value) { append_integer(out, value); }

void append_json_cell(std::string& out, const CellValue& cell) {
  switch (cell.kind()) {
    case CellKind::kNull:
      out += "null";
      return;
    case CellKind::kBool:
      out += cell.as_bool() ? "true" : "false";
      return;
    case CellKind::kUint:
      append_json_uint(out, cell.as_uint());
      return;
    case CellKind::kInt:
      append_json_int(out, cell.as_int());
      return;
    case CellKind::kFloat:
      append_json_double(out, cell.as_float());
      return;
    case CellKind::kText:
      append_json_string(out, cell.as_text());
      return;
  }
}

void append_json_strings(std::string& out, std::span<const std::string> values) {
  append_json_list(out, values, append_json_string);
}

}  // namespace rend
