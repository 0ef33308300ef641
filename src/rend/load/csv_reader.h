#pragma once
// The delimited reader's record scanner and its two drivers: the one-thread reader, which reads
// the text from start to end, and the reader in pieces, which splits a large text at record
// boundaries and reads the pieces on every core. Both give the same table for the same text.
//
// Reader rules: a field may be quoted, and then holds delimiters and line breaks, with "" for a
// quote; a record ends at CR, LF or CR LF; empty lines are skipped; fields are never trimmed.
// The reader is lenient: a quote inside an unquoted field is kept as a character, text after a
// closing quote continues the field, and an unterminated quote runs to the end of the text.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/memory_budget.h"
#include "core/table.h"

namespace rend {

class RecordReader {
 public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  // Reads from `start`, which must be the start of the text or of a record (or of the empty lines
  // before one).
  RecordReader(std::string_view text, char delimiter, StringArena& unescaped, std::size_t start = 0)
      : text_(text), delimiter_(delimiter), unescaped_(unescaped), pos_(start) {
    // One U+FEFF at the very start is not part of the first field.
    if (start == 0 && text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  // The next non-empty record's fields, or false at the end of the text or when the next record
  // would start at or after `limit`. A record that starts before the limit is read whole, even
  // where it runs past it. Fields past the first `max_fields` are passed over, neither kept nor
  // unescaped (a record of a hundred million fields under a header of one).
  bool next(std::vector<std::string_view>& fields, std::size_t limit = kNoLimit,
            std::size_t max_fields = kNoLimit) {
    fields.clear();
    while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= text_.size() || pos_ >= limit) return false;
    while (true) {
      if (fields.size() < max_fields) {
        fields.push_back(read_field());
      } else {
        pass_field();
      }
      if (pos_ >= text_.size()) return true;
      const char stop = text_[pos_];
      ++pos_;
      if (stop == delimiter_) {
        if (pos_ >= text_.size()) {  // a delimiter ends the text: one more, empty field
          if (fields.size() < max_fields) fields.emplace_back();
          return true;
        }
        continue;
      }
      if (stop == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;
    }
  }

  // next() without the fields: passes over the next non-empty record by the same rules, looking
  // only for quotes and line breaks. A quote opens a quoted field only where a field starts (at
  // the record's start or just after a delimiter); elsewhere it is a character.
  bool skip(std::size_t limit = kNoLimit) {
    while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= text_.size() || pos_ >= limit) return false;
    const std::size_t record_start = pos_;
    while (true) {
      pos_ = find_any(pos_, '"', '\r', '\n');
      if (pos_ >= text_.size()) return true;
      if (text_[pos_] == '"') {
        if (pos_ != record_start && text_[pos_ - 1] != delimiter_) {
          ++pos_;
          continue;
        }
        bool doubled = false;
        const std::size_t end = closing_quote(pos_, doubled);
        if (end == std::string_view::npos) {
          pos_ = text_.size();
          return true;
        }
        pos_ = end + 1;
        continue;
      }
      if (text_[pos_++] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;
    }
  }

  // Where reading stopped: just after the last record read (or after the empty lines skipped).
  std::size_t position() const { return pos_; }

 private:
  std::string_view read_field() {
    const char* data = text_.data();
    if (pos_ < text_.size() && data[pos_] == '"') return read_quoted();
    const std::size_t start = pos_;
    pos_ = field_end(pos_);
    return text_.substr(start, pos_ - start);
  }

  // read_field() without the field.
  void pass_field() {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      bool doubled = false;
      const std::size_t end = closing_quote(pos_, doubled);
      pos_ = end == std::string_view::npos ? text_.size() : field_end(end + 1);
      return;
    }
    pos_ = field_end(pos_);
  }

  // The first delimiter or line break at or after `pos` (the text's size when there is none).
  std::size_t field_end(std::size_t pos) const { return find_any(pos, delimiter_, '\r', '\n'); }

  // The first of three bytes at or after `pos` (the text's size when there is none), sixteen
  // bytes at a time where the processor allows.
  std::size_t find_any(std::size_t pos, char first, char second, char third) const {
    const char* data = text_.data();
#if defined(__SSE2__)
    const __m128i first_bytes = _mm_set1_epi8(first);
    const __m128i second_bytes = _mm_set1_epi8(second);
    const __m128i third_bytes = _mm_set1_epi8(third);
    while (pos + 16 <= text_.size()) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(chunk, first_bytes), _mm_cmpeq_epi8(chunk, second_bytes)),
          _mm_cmpeq_epi8(chunk, third_bytes));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
      pos += 16;
    }
#endif
    while (pos < text_.size() && data[pos] != first && data[pos] != second && data[pos] != third) {
      ++pos;
    }
    return pos;
  }

  // Where the closing quote of the quoted field opened at `pos` is, or npos when it is never
  // closed; `doubled` tells whether a doubled quote was met on the way.
  std::size_t closing_quote(std::size_t pos, bool& doubled) const {
    ++pos;
    while (true) {
      const void* quote = std::memchr(text_.data() + pos, '"', text_.size() - pos);
      if (quote == nullptr) return std::string_view::npos;
      pos = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
      if (pos + 1 < text_.size() && text_[pos + 1] == '"') {
        doubled = true;
        pos += 2;
        continue;
      }
      return pos;
    }
  }

  std::string_view read_quoted() {
    const std::size_t start = pos_ + 1;
    bool doubled = false;
    const std::size_t end = closing_quote(pos_, doubled);
    if (end == std::string_view::npos) {  // unterminated: the field runs to the end
      pos_ = text_.size();
      return finish_quoted(start, text_.size(), doubled, {});
    }
    // Anything between the closing quote and the next delimiter or line end joins the field.
    const std::size_t tail_start = end + 1;
    pos_ = field_end(tail_start);
    return finish_quoted(start, end, doubled, text_.substr(tail_start, pos_ - tail_start));
  }

  std::string_view finish_quoted(std::size_t start, std::size_t end, bool doubled,
                                 std::string_view tail) {
    const std::string_view inner = text_.substr(start, end - start);
    if (!doubled && tail.empty()) return inner;
    std::string field;
    field.reserve(inner.size() + tail.size());
    for (std::size_t idx = 0; idx < inner.size(); ++idx) {
      field += inner[idx];
      if (inner[idx] == '"' && idx + 1 < inner.size() && inner[idx + 1] == '"') ++idx;
    }
    field += tail;
    return unescaped_.add(field);
  }

  std::string_view text_;
  char delimiter_;
  StringArena& unescaped_;
  std::size_t pos_ = 0;
};

// --- memory ---------------------------------------------------------------------------------

// What a column costs besides its cells: its name, the column with its storage list, and its
// share of the sets that make the names distinct while the header is read.
inline constexpr std::size_t kBytesPerColumn = 256;

// The column names are made from the header's fields through copies (the fields as names, the
// distinct names, and the sets that make repeated names distinct), then held by each of the
// loaded file's three tables and named in the reply: every byte of the header is held up to this
// many times besides the text itself (a request loading a 30 MB header line peaks at ten times
// its size).
inline constexpr std::size_t kHeaderCopies = 8;

// The memory the table of `rows` records by `width` columns read from `text` takes, the text
// and `header_bytes` of names included (every record is as wide as the header: short records
// are filled with nulls).
inline std::size_t delimited_table_bytes(std::string_view text, std::size_t rows, std::size_t width,
                                         std::size_t header_bytes = 0) {
  const std::size_t cells = saturating_product(saturating_product(rows, width), sizeof(CellValue));
  const std::size_t names = saturating_product(header_bytes, kHeaderCopies);
  return saturating_sum(saturating_sum(cells, saturating_product(width, kBytesPerColumn)),
                        saturating_sum(text.size(), names));
}

// Whether the header record's columns fit in the memory budget, judged before any field of it is
// read: the delimiters up to the end of the first record bound the number of its fields (a
// header line of 100 million fields is refused without making 100 million names) and its length
// bounds what the names take (a header field of a gigabyte is refused before it is copied).
inline bool header_fits_budget(std::string_view text, char delimiter) {
  StringArena unused;
  RecordReader first(text, delimiter, unused);
  first.skip();
  const std::size_t fields = 1 + static_cast<std::size_t>(std::count(
                                     text.begin(), text.begin() + first.position(), delimiter));
  return delimited_table_bytes(text, 0, fields, first.position()) <= memory_budget();
}

// The one-thread reader: cells point straight into the text (kept alive by the columns). A table
// beyond the memory budget fails with file_too_large(name).
Result<Table> parse_delimited_one_thread(std::string text, char delimiter,
                                         std::string_view name = {});

struct PieceOptions {
  std::size_t piece_bytes = std::size_t{1} << 20;  // the text is split about this often
  unsigned threads = 0;                            // 0: one per core
  // A piece spans at least this many bytes per column. Every piece keeps some words and a text
  // block per column: cut into pieces of a record or two, a wide file of few rows spends far more
  // on those (and on the memory they fault in) than on its cells.
  std::size_t column_bytes = 0;
};
// The reader in pieces: each text cell is copied next to the other texts of its column, numeric
// columns become numbers as they are read, and the text is given back to the system piece by
// piece, so the decoded text and all the cells are never held together.
Result<Table> parse_delimited_in_pieces(std::string text, char delimiter,
                                        const PieceOptions& options, std::string_view name = {});

}  // namespace rend
