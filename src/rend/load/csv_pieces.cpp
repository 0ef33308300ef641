// The delimited reader in pieces (see csv_reader.h).
//
// 1. The header is read, and the rest of the text is cut just after a line break about every
//    piece_bytes. Every piece is passed over on its own (quotes and line breaks only, as if it
//    started a record), counting its records; then, in order, a piece whose predecessor's last
//    record ran past the cut (a cut inside a quoted field) is passed over again from where that
//    record really ended.
// 2. Every piece is read once, straight into its rows of the columns. A column is read as numbers
//    while its fields are blank or numbers; at its first other field, and whenever another piece
//    has already met one, the piece's earlier numbers in that column become the texts they were
//    read from. Texts are copied into one block per piece and column, and the piece's part of
//    the decoded text is then given back to the system.
// 3. A column is numeric when every piece read it as numbers and one of them saw a number (the
//    rule of coerce_numeric_column, applied to the first column of each name). Pieces that read
//    numbers in a column that is not numeric write them back as their texts: each number is kept
//    with how it was written (the count of digits after the point, or the text itself when fixed
//    notation would not give it back).
#include <sys/mman.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <stdexcept>

#include "core/cell_text.h"
#include "core/header_names.h"
#include "core/memory_tuning.h"
#include "core/parallel.h"
#include "load/csv_reader.h"

namespace rend {

namespace {

struct Piece {
  std::size_t start = 0;  // where its first record (or the empty lines before it) starts
  std::size_t limit = 0;  // its records start before this
  std::size_t stop = 0;   // just after its last record (its start when it has none)
  std::size_t rows = 0;
};

void bound_piece(std::string_view text, char delimiter, Piece& piece) {
  StringArena unused;
  RecordReader reader(text, delimiter, unused, piece.start);
  piece.rows = 0;
  piece.stop = piece.start;
  while (reader.skip(piece.limit)) {
    ++piece.rows;
    piece.stop = reader.position();
  }
}

// Cut points just after a line break, about every piece_bytes from `from`; the first is `from`.
std::vector<std::size_t> cut_points(std::string_view text, std::size_t from,
                                    std::size_t piece_bytes) {
  std::vector<std::size_t> cuts = {from};
  const std::size_t body = text.size() - from;
  const std::size_t pieces = std::max<std::size_t>(1, body / std::max<std::size_t>(1, piece_bytes));
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    const std::size_t target = std::max(from + body / pieces * piece, cuts.back());
    const void* line_break = std::memchr(text.data() + target, '\n', text.size() - target);
    if (line_break == nullptr) break;
    const auto cut =
        static_cast<std::size_t>(static_cast<const char*>(line_break) - text.data()) + 1;
    if (cut >= text.size()) break;
    if (cut > cuts.back()) cuts.push_back(cut);
  }
  return cuts;
}

// The texts of one piece. While the piece is read, text cells view their fields where they are
// (in the decoded text, or among the fields that had to be unescaped); then each column's texts
// are gathered into one block of their exact size, so that a column's texts lie together.
class PieceTexts {
 public:
  explicit PieceTexts(std::size_t width) : bytes_(width, 0) {}

  // Where the piece's readers put the fields they unescape (kept until the texts are gathered).
  StringArena& unescaped() { return unescaped_; }

  CellValue add(std::size_t col_idx, std::string_view text) {
    if (text.empty()) return CellValue::text_ref(std::string_view(kEmpty, 0));
    bytes_[col_idx] += text.size();
    return CellValue::text_ref(text);
  }

  // Gathers the column's texts into a block of their size and points the piece's cells at it.
  std::unique_ptr<char[]> settle(std::size_t col_idx, CellValue* cells, std::size_t rows) const {
    if (bytes_[col_idx] == 0) return nullptr;
    auto block = std::make_unique_for_overwrite<char[]>(bytes_[col_idx]);
    char* at = block.get();
    const char* const end = at + bytes_[col_idx];
    for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
      CellValue& cell = cells[row_idx];
      if (!cell.is_text() || cell.as_text().empty()) continue;
      const std::string_view text = cell.as_text();
      // Every text was counted once as it was added; were one not, nothing is written past.
      if (text.size() > static_cast<std::size_t>(end - at)) throw std::length_error("piece texts");
      std::memcpy(at, text.data(), text.size());
      cell = CellValue::text_ref(std::string_view(at, text.size()));
      at += text.size();
    }
    return block;
  }

 private:
  static constexpr char kEmpty[] = "";
  StringArena unescaped_;
  std::vector<std::size_t> bytes_;  // per column
};

// Owns the texts of one column read in pieces.
struct TextBlocks {
  std::vector<std::unique_ptr<char[]>> blocks;
};

// How each number a piece read in one column was written. Per row: the count of digits after the
// point for fixed notation, kAsRead when the text is kept in `originals`, kNoNumber for a blank
// text or a missing field.
constexpr std::int8_t kNoNumber = -2;
constexpr std::int8_t kAsRead = -1;
struct NumberForms {
  std::vector<std::int8_t> per_row;  // empty when every row has the form `uniform`
  std::int8_t uniform = kNoNumber;
  std::vector<std::string> originals;  // the texts of the kAsRead rows, in row order

  std::int8_t form(std::size_t row) const { return per_row.empty() ? uniform : per_row[row]; }
  void compact() {
    if (per_row.empty() || std::any_of(per_row.begin(), per_row.end(),
                                       [&](std::int8_t form) { return form != per_row.front(); })) {
      return;
    }
    uniform = per_row.front();
    per_row = {};
  }
};

// What reading a piece leaves for the decision on the column types, per column.
struct PieceColumns {
  std::vector<std::uint8_t> numbers;  // read as numbers (and blanks)
  std::vector<std::uint8_t> any_number;
  std::vector<NumberForms> forms;                            // of the columns read as numbers
  std::vector<std::vector<std::unique_ptr<char[]>>> blocks;  // that its texts lie in
};

// Gives the decoded text back to the system as the pieces are read: up to the first piece not yet
// read (no reader looks behind its own start), in whole huge pages, so that none is split.
class TextRelease {
 public:
  TextRelease(const std::string& text, const std::vector<Piece>& pieces)
      : text_(text), pieces_(pieces), read_(pieces.size(), 0) {}

  void piece_read(std::size_t idx) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const std::lock_guard lock(mutex_);
    read_[idx] = 1;
    while (next_ < read_.size() && read_[next_] != 0) ++next_;
    const std::size_t upto = next_ < pieces_.size() ? pieces_[next_].start : text_.size();
    const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
    const std::uintptr_t first = (base + released_ + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (base + upto) & ~(kHugePage - 1);
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    released_ = last - base;
  }

 private:
  const std::string& text_;
  const std::vector<Piece>& pieces_;
  std::vector<std::uint8_t> read_;
  std::size_t next_ = 0;
  std::size_t released_ = 0;
  std::mutex mutex_;
};

// The text a field holds when it is read as a number: the field itself unless it starts or ends
// with a space (the usual case, without looking into the characters).
std::string_view number_text(std::string_view field) {
  const auto plain = [](char byte) {
    const auto code = static_cast<unsigned char>(byte);
    return code > 0x20 && code < 0x80;
  };
  if (!field.empty() && plain(field.front()) && plain(field.back())) return field;
  return trim_unicode(field);
}

// Reads one piece's records into its rows of the columns.
class PieceReader {
 public:
  PieceReader(std::string_view text, char delimiter, const Piece& piece,
              std::vector<CellValue*> cells, std::vector<std::atomic<bool>>& text_met,
              PieceTexts& texts)
      : text_(text),
        delimiter_(delimiter),
        piece_(piece),
        cells_(std::move(cells)),
        text_met_(text_met),
        texts_(texts) {}

  PieceColumns read() {
    const std::size_t width = cells_.size();
    PieceColumns out;
    out.numbers.assign(width, 0);
    out.any_number.assign(width, 0);
    out.forms.resize(width);
    out.blocks.resize(width);
    for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
      if (text_met_[col_idx].load(std::memory_order_relaxed)) continue;
      out.numbers[col_idx] = 1;
      out.forms[col_idx].per_row.assign(piece_.rows, kNoNumber);
    }
    RecordReader reader(text_, delimiter_, texts_.unescaped(), piece_.start);
    std::vector<std::string_view> fields;
    // The first pass counted the same records; the bound only keeps a miscount inside the arrays.
    for (std::size_t row_idx = 0; row_idx < piece_.rows && reader.next(fields, piece_.limit, width);
         ++row_idx) {
      const std::size_t present = std::min(fields.size(), width);
      for (std::size_t col_idx = 0; col_idx < present; ++col_idx) {
        const std::string_view field = fields[col_idx];
        CellValue& cell = cells_[col_idx][row_idx];
        if (out.numbers[col_idx] == 0) {
          cell = texts_.add(col_idx, field);
          continue;
        }
        const std::string_view trimmed = number_text(field);
        if (trimmed.empty()) {
          cell = texts_.add(col_idx, field);
          continue;
        }
        const std::optional<NumberAndForm> number = parse_number_and_form(trimmed);
        if (!number) {
          text_met_[col_idx].store(true, std::memory_order_relaxed);
          as_texts(col_idx, row_idx, out);
          cell = texts_.add(col_idx, field);
          continue;
        }
        out.any_number[col_idx] = 1;
        cell = CellValue::real(number->value);  // not finite -> null
        NumberForms& forms = out.forms[col_idx];
        if (number->fraction_digits >= 0 && trimmed.size() == field.size()) {
          forms.per_row[row_idx] = static_cast<std::int8_t>(number->fraction_digits);
        } else {
          forms.per_row[row_idx] = kAsRead;
          forms.originals.emplace_back(field);
        }
      }
    }
    for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
      if (out.numbers[col_idx] == 0) continue;
      // Another piece met a text in the column meanwhile: the text is still here to copy from.
      if (text_met_[col_idx].load(std::memory_order_relaxed)) {
        as_texts(col_idx, piece_.rows, out);
      } else {
        out.forms[col_idx].compact();
      }
    }
    return out;
  }

 private:
  // Rows [0, rows) of the column become the texts they were read from.
  void as_texts(std::size_t col_idx, std::size_t rows, PieceColumns& out) {
    const NumberForms& forms = out.forms[col_idx];
    RecordReader reader(text_, delimiter_, texts_.unescaped(), piece_.start);
    std::vector<std::string_view> fields;
    for (std::size_t row_idx = 0; row_idx < rows && reader.next(fields, piece_.limit, col_idx + 1);
         ++row_idx) {
      if (forms.per_row[row_idx] != kNoNumber)
        cells_[col_idx][row_idx] = texts_.add(col_idx, fields[col_idx]);
    }
    out.numbers[col_idx] = 0;
    out.forms[col_idx] = {};
  }

  std::string_view text_;
  char delimiter_;
  const Piece& piece_;
  std::vector<CellValue*> cells_;  // row 0 of the piece, per column
  std::vector<std::atomic<bool>>& text_met_;
  PieceTexts& texts_;
};

// Writes the numbers a piece read in a column that turned out not to be numeric back as the texts
// they were read from.
void write_back(const NumberForms& forms, std::size_t rows, CellValue* cells,
                std::vector<std::unique_ptr<char[]>>& written) {
  std::string out;
  std::vector<std::size_t> ends(rows, 0);
  std::size_t original = 0;
  char digits[64];
  for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
    const std::int8_t form = forms.form(row_idx);
    if (form == kAsRead) {
      out += forms.originals[original++];
    } else if (form != kNoNumber) {
      const auto result = std::to_chars(digits, digits + sizeof(digits), cells[row_idx].as_float(),
                                        std::chars_format::fixed, form);
      out.append(digits, result.ptr);
    }
    ends[row_idx] = out.size();
  }
  if (out.empty()) return;
  auto block = std::make_unique_for_overwrite<char[]>(out.size());
  std::memcpy(block.get(), out.data(), out.size());
  std::size_t begin = 0;
  for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
    if (forms.form(row_idx) != kNoNumber) {
      cells[row_idx] =
          CellValue::text_ref(std::string_view(block.get() + begin, ends[row_idx] - begin));
    }
    begin = ends[row_idx];
  }
  written.push_back(std::move(block));
}

}  // namespace

Result<Table> parse_delimited_in_pieces(std::string text, char delimiter,
                                        const PieceOptions& options, std::string_view name) {
  if (!header_fits_budget(text, delimiter)) return fail(file_too_large(name));
  const std::string_view view = text;
  Table table;
  std::size_t body_start = 0;
  {
    StringArena unescaped;
    RecordReader header(view, delimiter, unescaped);
    std::vector<std::string_view> fields;
    if (!header.next(fields)) return table;  // an empty text: no columns, no rows
    const std::vector<std::string> names(fields.begin(), fields.end());
    table.columns = unique_headers(names);
    body_start = header.position();
  }
  const std::size_t width = table.columns.size();
  const unsigned threads = options.threads != 0 ? options.threads : core_count();

  const std::size_t piece_bytes = std::max(options.piece_bytes, width * options.column_bytes);
  const std::vector<std::size_t> cuts = cut_points(view, body_start, piece_bytes);
  std::vector<Piece> pieces(cuts.size());
  for (std::size_t idx = 0; idx < cuts.size(); ++idx) {
    pieces[idx].start = cuts[idx];
    pieces[idx].limit = idx + 1 < cuts.size() ? cuts[idx + 1] : view.size();
  }
  run_in_parallel(pieces.size(), threads,
                  [&](std::size_t idx) { bound_piece(view, delimiter, pieces[idx]); });
  // A record that ran past its piece's end moves the next piece's start to where it ended.
  for (std::size_t idx = 1; idx < pieces.size(); ++idx) {
    const std::size_t start = std::max(pieces[idx - 1].limit, pieces[idx - 1].stop);
    if (pieces[idx].start == start) continue;
    pieces[idx].start = start;
    bound_piece(view, delimiter, pieces[idx]);
  }

  std::size_t rows = 0;
  for (const Piece& piece : pieces) rows += piece.rows;
  if (delimited_table_bytes(view, rows, width) > memory_budget()) {
    return fail(file_too_large(name));
  }

  std::vector<std::shared_ptr<Column>> columns(width);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    columns[col_idx] = std::make_shared<Column>();
    columns[col_idx]->cells.reserve(rows);
    // Columns of large files are mapped blocks of their own, marked before they are filled.
    advise_huge_pages(columns[col_idx]->cells.data(), rows * sizeof(CellValue));
  }
  std::vector<std::size_t> first_rows = {0};
  for (const Piece& piece : pieces) first_rows.push_back(first_rows.back() + piece.rows);
  std::vector<PieceColumns> read(pieces.size());
  std::vector<std::atomic<bool>> text_met(width);
  // Each piece first grows the columns over its rows (as null cells), in piece order and so
  // only just before it fills them: the cells take memory as the text gives it back.
  Turns turns;
  TextRelease release(text, pieces);
  run_in_parallel(pieces.size(), threads, [&](std::size_t idx) {
    std::vector<CellValue*> cells(width);
    turns.in_turn(idx, [&] {
      for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
        columns[col_idx]->cells.resize(first_rows[idx + 1]);
        cells[col_idx] = columns[col_idx]->cells.data() + first_rows[idx];
      }
    });
    const Piece& piece = pieces[idx];
    PieceTexts texts(width);
    read[idx] = PieceReader(view, delimiter, piece, cells, text_met, texts).read();
    for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
      if (auto block = texts.settle(col_idx, cells[col_idx], piece.rows)) {
        read[idx].blocks[col_idx].push_back(std::move(block));
      }
    }
    release.piece_read(idx);
  });

  // The column types, and the numbers read in columns that are not numeric written back.
  std::vector<std::uint8_t> numeric(width, 0);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    // unique_headers made every name distinct, so every column is the first of its name and
    // is coerced.
    bool all_numbers = true;
    bool any_number = false;
    for (const PieceColumns& piece : read) {
      all_numbers = all_numbers && piece.numbers[col_idx] != 0;
      any_number = any_number || piece.any_number[col_idx] != 0;
    }
    numeric[col_idx] = all_numbers && any_number ? 1 : 0;
  }
  run_in_parallel(pieces.size(), threads, [&](std::size_t idx) {
    PieceColumns& piece = read[idx];
    for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
      if (piece.numbers[col_idx] == 0 || numeric[col_idx] != 0) continue;
      write_back(piece.forms[col_idx], pieces[idx].rows,
                 columns[col_idx]->cells.data() + first_rows[idx], piece.blocks[col_idx]);
    }
    piece.forms = {};
  });

  table.row_count = rows;
  table.data.reserve(width);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    auto texts = std::make_shared<TextBlocks>();
    for (PieceColumns& piece : read) {
      for (auto& block : piece.blocks[col_idx]) texts->blocks.push_back(std::move(block));
    }
    if (!texts->blocks.empty()) columns[col_idx]->owners.push_back(std::move(texts));
    table.data.push_back(std::move(columns[col_idx]));
  }
  return table;
}

}  // namespace rend
