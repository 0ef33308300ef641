#pragma once
// Our own compact JSON writer for replies that can be large (previews of whole tables), without
// building a DOM. It writes what the JSON library's compact dump writes for the same values, except
// that a float takes the shortest digits that read back (12345678901234568.0 where the library
// writes 1.2345678901234568e+16, 1889.16404 where it writes 1889.1640400000001).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cell.h"

namespace rend {

// Replies cut every text the page draws (preview cells, column names, messages) to at most
// `bytes` bytes of UTF-8, never inside a code point, followed by `mark`; saved files, filters and
// queries keep the whole text. The page's one cell-text function (fend/src/lib/cellText.ts:
// kShownTextLimit UTF-16 units, then kCutMark) is the twin of this cut: keep the limit and the mark
// equal on both sides, so that a text cut here (at most as many UTF-16 units as bytes, plus the
// mark) passes there unchanged. A text of 300 MB thus reaches the page as about 10 KB.
struct ReplyTextCut {
  std::size_t bytes;
  std::string_view mark;
};
inline constexpr ReplyTextCut kReplyTextCut{10'000, "\u2026"};  // "…"

// What a reply keeps of `text` before the mark: the text itself when it is at most
// kReplyTextCut.bytes long, else its longest prefix of at most that many bytes that does not end
// inside a code point.
std::string_view reply_text_kept(std::string_view text);
// The text as replies carry it: the whole text, or the kept part followed by the mark.
std::string reply_text(std::string_view text);

// A JSON string literal, quotes included. Each maximal invalid UTF-8 subsequence is written as one
// U+FFFD (the rule of decode_utf8_lossy).
void append_json_string(std::string& out, std::string_view text);
// A double as JSON: shortest round-trip digits (a whole value from 2^53 up written out as its
// float text: 98765432109876540.0); an integral value keeps ".0" so that it reads back as a
// float. Non-finite values (never stored in cells) are written as null.
void append_json_double(std::string& out, double value);
void append_json_uint(std::string& out, std::uint64_t value);
void append_json_int(std::string& out, std::int64_t value);
void append_json_cell(std::string& out, const CellValue& cell);
// A list of texts: ["a","b"].
void append_json_strings(std::string& out, std::span<const std::string> values);

// The same for texts the page draws: each text as `reply_text` gives it, written without copying
// the whole text.
void append_json_reply_string(std::string& out, std::string_view text);
void append_json_reply_cell(std::string& out, const CellValue& cell);
void append_json_reply_strings(std::string& out, std::span<const std::string> values);

}  // namespace rend
