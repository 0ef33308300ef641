// The delimited reader in pieces (see table_csv_reader.h).
//
// 1. The header is read, and the rest of the text is cut just after a line break about every
//    piece_bytes. A cut may fall inside a quoted field, so every piece is first scanned on its
//    own as if it started a record; then, in order, a piece whose predecessor's last record ran
//    past the cut is scanned again from where that record really ended. The scan counts the
//    records, the bytes of each column's fields, and whether each column's fields are all blank or
//    numbers.
// 2. A column is numeric when every piece says so and one of them saw a number (the rule of
//    coerce_numeric_column, applied to the first column of each name).
// 3. Every piece is read again, straight into its rows of the columns: numbers for the numeric
//    columns, and each text copied into one block per piece and column, sized by the scan. The
//    piece's part of the text is then given back to the system.
#include <sys/mman.h>

#include <mutex>
#include <unordered_set>

#include "parallel.h"
#include "table_csv_reader.h"

namespace rend {

namespace {

struct ColumnScan {
  bool numeric = true;  // every field so far blank or a number
  bool any_number = false;
  std::size_t text_bytes = 0;   // of every field
  std::size_t blank_bytes = 0;  // of the blank fields while numeric
};

struct Piece {
  std::size_t start = 0;  // where its first record (or the empty lines before it) starts
  std::size_t limit = 0;  // its records start before this
  std::size_t stop = 0;   // just after its last record (its start when it has none)
  std::size_t rows = 0;
  std::vector<ColumnScan> columns;
};

// Owns the copied texts of one column.
struct TextBlocks {
  std::vector<std::unique_ptr<char[]>> blocks;
};

void scan_piece(std::string_view text, char delimiter, std::size_t width, Piece& piece) {
  StringArena unescaped;
  RecordReader reader(text, delimiter, unescaped, piece.start);
  piece.columns.assign(width, ColumnScan{});
  piece.rows = 0;
  piece.stop = piece.start;
  std::vector<std::string_view> fields;
  while (reader.next(fields, piece.limit)) {
    piece.stop = reader.position();
    ++piece.rows;
    const std::size_t present = std::min(fields.size(), width);
    for (std::size_t col_idx = 0; col_idx < present; ++col_idx) {
      ColumnScan& column = piece.columns[col_idx];
      const std::string_view field = fields[col_idx];
      column.text_bytes += field.size();
      if (!column.numeric) continue;
      const std::string_view trimmed = trim_unicode(field);
      if (trimmed.empty()) {
        column.blank_bytes += field.size();
      } else if (is_number_text(trimmed)) {
        column.any_number = true;
      } else {
        column.numeric = false;
      }
    }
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

// Columns of large files are mapped blocks of their own: with huge pages, filling one takes a page
// fault per 2 MiB instead of per 4 KiB (on a virtual machine the faults cost more than the copy).
void advise_huge_pages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reads the piece's records into rows [0, piece.rows) of `cells` (one array per column, its
// elements already constructed) and returns the blocks its texts were copied into, per column.
std::vector<std::unique_ptr<char[]>> read_piece(std::string_view text, char delimiter,
                                                const Piece& piece,
                                                const std::vector<std::uint8_t>& numeric,
                                                const std::vector<CellValue*>& cells) {
  const std::size_t width = numeric.size();
  std::vector<std::unique_ptr<char[]>> blocks(width);
  std::vector<char*> cursors(width, nullptr);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    const ColumnScan& scan = piece.columns[col_idx];
    const std::size_t bytes = numeric[col_idx] ? scan.blank_bytes : scan.text_bytes;
    if (bytes == 0) continue;
    blocks[col_idx] = std::make_unique_for_overwrite<char[]>(bytes);
    cursors[col_idx] = blocks[col_idx].get();
  }
  const auto copy = [&](std::size_t col_idx, std::string_view field) {
    char* at = cursors[col_idx];
    if (!field.empty()) std::memcpy(at, field.data(), field.size());
    cursors[col_idx] = at + field.size();
    return CellValue::text_ref(std::string_view(at, field.size()));
  };
  StringArena unescaped;
  RecordReader reader(text, delimiter, unescaped, piece.start);
  std::vector<std::string_view> fields;
  // The scan counted the same records; the bound only keeps a miscount inside the arrays.
  for (std::size_t row_idx = 0; row_idx < piece.rows && reader.next(fields, piece.limit);
       ++row_idx) {
    const std::size_t present = std::min(fields.size(), width);
    for (std::size_t col_idx = 0; col_idx < present; ++col_idx) {
      const std::string_view field = fields[col_idx];
      CellValue& cell = cells[col_idx][row_idx];
      if (!numeric[col_idx]) {
        cell = copy(col_idx, field);
        continue;
      }
      const std::string_view trimmed = trim_unicode(field);
      if (trimmed.empty()) {
        cell = copy(col_idx, field);
      } else {
        const std::optional<double> number = parse_number(trimmed);
        cell = number ? CellValue::real(*number) : CellValue::null();
      }
    }
  }
  return blocks;
}

}  // namespace

Result<Table> parse_delimited_in_pieces(std::string text, char delimiter,
                                        const PieceOptions& options) {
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

  const std::vector<std::size_t> cuts = cut_points(view, body_start, options.piece_bytes);
  std::vector<Piece> pieces(cuts.size());
  for (std::size_t idx = 0; idx < cuts.size(); ++idx) {
    pieces[idx].start = cuts[idx];
    pieces[idx].limit = idx + 1 < cuts.size() ? cuts[idx + 1] : view.size();
  }
  run_in_parallel(pieces.size(), threads,
                  [&](std::size_t idx) { scan_piece(view, delimiter, width, pieces[idx]); });
  // A record that ran past its piece's end moves the next piece's start to where it ended.
  for (std::size_t idx = 1; idx < pieces.size(); ++idx) {
    const std::size_t start = std::max(pieces[idx - 1].limit, pieces[idx - 1].stop);
    if (pieces[idx].start == start) continue;
    pieces[idx].start = start;
    scan_piece(view, delimiter, width, pieces[idx]);
  }

  std::size_t rows = 0;
  for (const Piece& piece : pieces) rows += piece.rows;
  std::vector<std::uint8_t> numeric(width, 0);
  {
    // Coercion goes by name: of two columns sharing a name only the first is coerced.
    std::unordered_set<std::string_view> seen;
    for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
      if (!seen.insert(table.columns[col_idx]).second || rows == 0) continue;
      bool all_numeric = true;
      bool any_number = false;
      for (const Piece& piece : pieces) {
        all_numeric = all_numeric && piece.columns[col_idx].numeric;
        any_number = any_number || piece.columns[col_idx].any_number;
      }
      numeric[col_idx] = all_numeric && any_number ? 1 : 0;
    }
  }

  std::vector<std::shared_ptr<Column>> columns(width);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    columns[col_idx] = std::make_shared<Column>();
    columns[col_idx]->cells.reserve(rows);
    advise_huge_pages(columns[col_idx]->cells.data(), rows * sizeof(CellValue));
  }
  std::vector<std::size_t> first_rows = {0};
  for (const Piece& piece : pieces) first_rows.push_back(first_rows.back() + piece.rows);
  std::vector<std::vector<std::unique_ptr<char[]>>> blocks(pieces.size());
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
    blocks[idx] = read_piece(view, delimiter, pieces[idx], numeric, cells);
    release.piece_read(idx);
  });

  table.row_count = rows;
  table.data.reserve(width);
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx) {
    auto texts = std::make_shared<TextBlocks>();
    for (auto& piece_blocks : blocks) {
      if (piece_blocks[col_idx]) texts->blocks.push_back(std::move(piece_blocks[col_idx]));
    }
    if (!texts->blocks.empty()) columns[col_idx]->owners.push_back(std::move(texts));
    table.data.push_back(std::move(columns[col_idx]));
  }
  return table;
}

}  // namespace rend
