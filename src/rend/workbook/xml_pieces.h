#pragma once
// A large XML part read on every core: one thread inflates the part and cuts it into pieces just
// before a repeated element (a worksheet's <row r="...">, a shared string's <si>), and the pieces
// are scanned side by side. The first piece is read by the scanner that reads the whole document,
// which then reads the last piece as if it followed straight on; every piece between is read by
// its own scanner as a run of content that must be balanced and end exactly at its cut. Their
// results are merged in document order as they come in.
//
// The pieces give the events the whole document gives only when each of them parses; anything
// else (a cut inside a comment or a section, a run that is not balanced, a handler that stops,
// results that cannot be merged, a part with no place to cut) makes the caller read the part
// again in one piece. So the result is always the one-thread reader's.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "workbook/xml_scan.h"

namespace rend {

// How parts are read in pieces: `threads` 1 reads them in one piece. Tests make the pieces small,
// so that the smallest sheets are cut.
struct PieceTuning {
  std::size_t piece_bytes = std::size_t{256} << 10;
  unsigned threads = 0;  // 0: one per core
};
inline PieceTuning& piece_tuning() {
  static PieceTuning tuning;
  return tuning;
}

struct PieceCuts {
  std::string_view tag;        // "row": pieces start at "<row" ...
  std::string_view attribute;  // ... whose start tag holds this attribute (" r="), or any ("")
  std::string_view container;  // the element the repeated ones sit in ("sheetData")
  PieceTuning tuning = piece_tuning();
  // The threads that read the pieces.
  unsigned threads() const { return tuning.threads != 0 ? tuning.threads : core_count(); }
};

enum class PiecesOutcome : std::uint8_t {
  kDone,     // the part was read and merged
  kStopped,  // the whole-document handler stopped (the one-thread reader stops there as well)
  kRetry,    // read the part again in one piece; nothing merged must be kept
};

namespace detail {

// Parts without a place to cut are held up to four times this before they are read in one piece.
inline constexpr std::size_t kMinPieceBytes = std::size_t{4} << 20;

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

// Reads the part at `index` in pieces.
//   head: the handler of the whole document (it reads the first and the last piece);
//   make_piece(slot): a fresh state for one piece between, with `.handler` (the scanner's handler,
//     set up as inside cuts.container); `slot`, below the thread count, names the thread that
//     reads the piece (one thread per slot at a time), so that pieces may share its storage;
//   merge(state&&, read_through): adds one piece's results, called in document order after the
//     first piece; `read_through` is the number of bytes of the part up to the piece's end.
//     False when they cannot be merged (kRetry).
// The package's inflate allowance is charged as usual; on kRetry the caller restores it.
template <typename Head, typename MakePiece, typename Merge>
PiecesOutcome scan_xml_part_in_pieces(ZipPackage& package, std::uint64_t index, Head& head,
                                      const PieceCuts& cuts, MakePiece make_piece, Merge merge) {
  using Piece = decltype(make_piece(0u));
  const unsigned threads = cuts.threads();

  XmlScanner head_scanner;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;  // pieces waiting for a thread, in order
  std::size_t queued_first = 0;   // the number of the piece at the front of the queue
  std::size_t submitted = 0;      // pieces cut so far (the first one included)
  std::vector<std::optional<Piece>> done;
  std::vector<std::uint64_t> ends;  // where each piece ends in the part
  std::size_t merged = 0;  // pieces merged (the first counts once the head scanner read it)
  bool merging = false;
  bool finished_input = false;
  bool failed = false;
  bool head_stopped = false;
  std::exception_ptr failure;
  std::vector<std::string> spare;  // piece buffers to reuse

  // Merges every finished piece that is next in order; the caller holds the lock.
  const auto merge_ready = [&](std::unique_lock<std::mutex>& lock) {
    if (merging) return;
    merging = true;
    while (!failed && merged > 0 && merged < done.size() && done[merged]) {
      Piece piece = std::move(*done[merged]);
      done[merged].reset();
      const std::uint64_t read_through = ends[merged];
      lock.unlock();
      bool ok = false;
      try {
        ok = merge(std::move(piece), read_through);
      } catch (...) {
        lock.lock();
        if (!failure) failure = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      if (!ok) failed = true;
      ++merged;
    }
    merging = false;
    changed.notify_all();
  };

  const auto run_piece = [&](std::size_t number, std::string& text, unsigned slot,
                             std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    bool ok = true;
    bool stopped = false;
    std::optional<Piece> result;
    try {
      if (number == 0) {
        const ScanStatus status = head_scanner.feed(text, head);
        stopped = status == ScanStatus::kStopped;
        ok = status == ScanStatus::kScanning && head_scanner.in_content_of(cuts.container);
      } else {
        result.emplace(make_piece(slot));
        XmlScanner scanner;
        scanner.begin_fragment();
        scanner.feed(text, result->handler);
        ok = scanner.fragment_complete();
      }
    } catch (...) {
      lock.lock();
      if (!failure) failure = std::current_exception();
      failed = true;
      return;
    }
    text.clear();
    lock.lock();
    spare.push_back(std::move(text));  // kept for the next piece: its memory is already mapped
    if (!ok) {
      head_stopped = head_stopped || stopped;
      failed = true;
      changed.notify_all();
      return;
    }
    if (number == 0) {
      merged = 1;
    } else {
      done[number].emplace(std::move(*result));
    }
    merge_ready(lock);
  };

  // Takes the next waiting piece and reads it; the caller holds the lock.
  const auto take_piece = [&](unsigned slot, std::unique_lock<std::mutex>& lock) {
    std::string text = std::move(queue.front());
    queue.pop_front();
    const std::size_t number = queued_first++;
    changed.notify_all();
    run_piece(number, text, slot, lock);
    changed.notify_all();
  };

  const auto worker = [&](unsigned slot) {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return !queue.empty() || finished_input || failed; });
      if (failed || queue.empty()) return;
      take_piece(slot, lock);
    }
  };

  std::vector<std::thread> helpers;
  const auto start_helpers = [&] {
    for (unsigned helper = 1; helper < threads; ++helper) {
      try {
        helpers.emplace_back(worker, helper);
      } catch (const std::system_error&) {
        break;
      }
    }
  };
  const auto stop_helpers = [&] {
    {
      const std::lock_guard lock(mutex);
      finished_input = true;
    }
    changed.notify_all();
    for (std::thread& helper : helpers) helper.join();
  };

  // Pieces cut but not merged yet: beyond this the inflating thread reads a waiting piece itself
  // (or waits), so that what is held at once stays a few pieces' worth. Inflating is several
  // times as fast as reading a piece, so two waiting pieces keep the other threads busy.
  const std::size_t max_in_flight = std::size_t{threads} + 2;
  // A piece grows by whole inflated chunks (64 KiB) past its size before it is cut.
  const std::size_t buffer_bytes = cuts.tuning.piece_bytes + (std::size_t{80} << 10);
  const auto take_buffer = [&] {
    std::string taken;
    {
      const std::lock_guard lock(mutex);
      if (!spare.empty()) {
        taken = std::move(spare.back());
        spare.pop_back();
      }
    }
    if (taken.capacity() < buffer_bytes) taken.reserve(buffer_bytes);
    return taken;
  };
  std::string buffer = take_buffer();
  std::size_t searched = 0;     // the buffer holds no cut before this (past the first byte)
  std::uint64_t cut_bytes = 0;  // the bytes of the part in the pieces submitted
  const auto submit = [&](std::string text) {
    std::unique_lock lock(mutex);
    if (submitted == 1) {
      lock.unlock();
      start_helpers();
      lock.lock();
    }
    // Pieces read but not merged yet count as well: a reader that falls behind (a thread the
    // system does not run for a while) must not let the others pile up finished pieces.
    while (!failed && submitted - merged >= max_in_flight) {
      if (queue.empty()) {
        changed.wait(lock);
      } else {
        // Inflating is ahead of the readers (or there is no thread to be had): this thread
        // reads a piece as well.
        take_piece(0, lock);
      }
    }
    if (failed) return false;
    // Every piece but the first carries one byte of the next.
    cut_bytes += text.size() - (submitted > 0 ? 1 : 0);
    queue.push_back(std::move(text));
    done.emplace_back();
    ends.push_back(cut_bytes);
    ++submitted;
    changed.notify_all();
    return true;
  };

  const bool streamed = package.stream(index, [&](std::string_view chunk) {
    buffer.append(chunk);
    while (buffer.size() > cuts.tuning.piece_bytes) {
      const std::size_t from =
          std::max<std::size_t>(searched, std::max<std::size_t>(cuts.tuning.piece_bytes, 2));
      const std::size_t cut = detail::find_cut(buffer, from, cuts);
      if (cut == std::string::npos) {
        // No place to cut yet; a part that never gives one is read in one piece instead of
        // being held whole.
        searched = std::max(from, buffer.size() > 64 ? buffer.size() - 64 : 0);
        return buffer.size() <
               4 * std::max<std::size_t>(cuts.tuning.piece_bytes, detail::kMinPieceBytes);
      }
      std::string rest = take_buffer();
      rest.assign(buffer, cut);
      buffer.resize(cut);
      if (submitted > 0) buffer.push_back('<');  // the first byte of what follows
      std::string piece = std::move(buffer);
      buffer = std::move(rest);
      searched = 0;
      if (!submit(std::move(piece))) return false;
    }
    return true;
  });

  if (submitted == 0) {
    // The part never grew past one piece: the head scanner reads it whole.
    if (!streamed) return PiecesOutcome::kRetry;
    const ScanStatus status = head_scanner.feed(buffer, head);
    if (status == ScanStatus::kStopped) return PiecesOutcome::kStopped;
    return head_scanner.finish(head) == ScanStatus::kDone ? PiecesOutcome::kDone
                                                          : PiecesOutcome::kRetry;
  }
  // This thread helps with the pieces left, then waits for the others.
  {
    std::unique_lock lock(mutex);
    finished_input = true;
    changed.notify_all();
  }
  worker(0);
  stop_helpers();
  std::unique_lock lock(mutex);
  merge_ready(lock);
  if (failure) std::rethrow_exception(failure);
  if (head_stopped) return PiecesOutcome::kStopped;
  if (failed || !streamed || merged != submitted) return PiecesOutcome::kRetry;
  lock.unlock();
  // The last piece, read by the head scanner as if it followed its first piece.
  const ScanStatus status = head_scanner.feed(buffer, head);
  if (status == ScanStatus::kStopped) return PiecesOutcome::kStopped;
  return head_scanner.finish(head) == ScanStatus::kDone ? PiecesOutcome::kDone
                                                        : PiecesOutcome::kRetry;
}

}  // namespace rend
