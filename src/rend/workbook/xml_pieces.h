#pragma once
// A large XML part read on every core (pieces.h): the part is cut just before a repeated element
// (a worksheet's <row r="...">, a shared string's <si>). The first piece is read by the scanner
// that reads the whole document, which then reads the last piece as if it followed straight on;
// every piece between is read by its own scanner as a run of content that must be balanced and
// end exactly at its cut.
//
// The pieces give the events the whole document gives only when each of them parses; anything
// else (a cut inside a comment or a section, a run that is not balanced, a handler that stops,
// results that cannot be merged, a part with no place to cut) makes the caller read the part
// again in one piece. So the result is always the one-thread reader's.
#include <algorithm>
#include <optional>
#include <string_view>

#include "workbook/pieces.h"
#include "workbook/xml_scan.h"

namespace rend {

struct PieceCuts {
  std::string_view tag;        // "row": pieces start at "<row" ...
  std::string_view attribute;  // ... whose start tag holds this attribute (" r="), or any ("")
  std::string_view container;  // the element the repeated ones sit in ("sheetData")
  PieceTuning tuning = piece_tuning();
};

namespace detail {

// Where a piece may start in `text` at or after `from`: the '<' of a start tag named cuts.tag
// (without prefix) whose tag is complete and holds cuts.attribute. npos when there is none.
inline std::size_t find_cut(std::string_view text, std::size_t from, const PieceCuts& cuts) {
  while (from < text.size()) {
    const std::size_t at = text.find(cuts.tag, from);
    if (at == std::string_view::npos) return std::string_view::npos;
    from = at + 1;
    if (at == 0 || text[at - 1] != '<') continue;
    const std::size_t after = at + cuts.tag.size();
    if (after >= text.size()) return std::string_view::npos;
    const char next = text[after];
    if (next != ' ' && next != '>' && next != '\t' && next != '\n' && next != '\r' && next != '/') {
      continue;
    }
    const std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) return std::string_view::npos;
    if (!cuts.attribute.empty() &&
        text.substr(after, close - after).find(cuts.attribute) == std::string_view::npos) {
      continue;
    }
    return at - 1;
  }
  return std::string_view::npos;
}

}  // namespace detail

// Reads the XML part at `index` in pieces (pieces.h).
//   head: the handler of the whole document (it reads the first and the last piece);
//   pieces: make(slot) gives a fresh state for one piece between, with `.handler` (the scanner's
//     handler, set up as inside cuts.container); merge(state&&, read_through) adds its results
//     (as for read_part_in_pieces).
template <typename Head, typename Pieces>
PiecesOutcome scan_xml_part_in_pieces(ZipPackage& package, std::uint64_t index, Head& head,
                                      const PieceCuts& cuts, Pieces& pieces) {
  using Piece = decltype(pieces.make(0u));
  XmlScanner head_scanner;
  std::size_t searched = 0;  // the bytes held have no cut before this (past the first byte)
  return read_part_in_pieces(
      package, index, cuts.tuning,
      [&](std::string_view held) {
        const std::size_t from =
            std::max<std::size_t>(searched, std::max<std::size_t>(cuts.tuning.piece_bytes, 2));
        const std::size_t cut = detail::find_cut(held, from, cuts);
        if (cut == std::string_view::npos) {
          searched = std::max(from, held.size() > 64 ? held.size() - 64 : 0);
          return CutSearch{CutSearch::kNotYet};
        }
        searched = 0;
        return CutSearch{CutSearch::kAt, cut};
      },
      [&](std::string_view text) {
        const ScanStatus status = head_scanner.feed(text, head);
        if (status == ScanStatus::kStopped) return PartRead::kStopped;
        return status == ScanStatus::kScanning && head_scanner.in_content_of(cuts.container)
                   ? PartRead::kRead
                   : PartRead::kFailed;
      },
      [&](std::string_view text, unsigned slot) {
        std::optional<Piece> piece(pieces.make(slot));
        XmlScanner scanner;
        scanner.begin_fragment();
        // The piece ends just before a start tag: its '<' tells the scanner that the run ended
        // cleanly.
        scanner.feed(text, piece->handler);
        scanner.feed("<", piece->handler);
        if (!scanner.fragment_complete()) piece.reset();
        return piece;
      },
      [&](Piece&& piece, std::uint64_t read_through) {
        return pieces.merge(std::move(piece), read_through);
      },
      [&](std::string_view text) {
        ScanStatus status = head_scanner.feed(text, head);
        if (status == ScanStatus::kScanning) status = head_scanner.finish(head);
        if (status == ScanStatus::kStopped) return PartRead::kStopped;
        return status == ScanStatus::kDone ? PartRead::kRead : PartRead::kFailed;
      });
}

}  // namespace rend
