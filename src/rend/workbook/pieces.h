#pragma once
// A large part of a package read on every core: one thread inflates the part and cuts it into
// pieces where a reader can start afresh (before a worksheet's row, before a shared string), and
// the pieces are read side by side. The first piece is read by the reader of the whole part,
// which then reads what follows the last cut as if it followed straight on; every piece between
// is read on its own. Their results are merged in part order as they come in.
//
// The format decides where to cut and how a piece is read (xml_pieces.h for the XML parts,
// xlsb.cpp for the binary records); anything that goes wrong in a piece makes the caller read the
// part again in one piece, so the result is always the one-thread reader's.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "workbook/zip.h"

namespace rend {

// How parts are read in pieces: `threads` 1 reads them in one piece. Tests make the pieces small,
// so that the smallest sheets are cut.
struct PieceTuning {
  std::size_t piece_bytes = std::size_t{256} << 10;
  unsigned threads = 0;  // 0: one per core
  // The threads that read the pieces.
  unsigned thread_count() const { return threads != 0 ? threads : core_count(); }
};
inline PieceTuning& piece_tuning() {
  static PieceTuning tuning;
  return tuning;
}

enum class PiecesOutcome : std::uint8_t {
  kDone,     // the part was read and merged
  kStopped,  // the whole-part reader stopped before any piece was merged (the one-thread reader
             // stops there as well)
  kRetry,    // read the part again in one piece; nothing merged must be kept
};

// Where the inflating thread may cut what it holds of the part.
struct CutSearch {
  enum Kind : std::uint8_t {
    kAt,      // the next piece starts at `at`
    kNotYet,  // no place yet: wait for more of the part
    kNever,   // the part cannot be cut soundly: read it in one piece
  };
  Kind kind = kNotYet;
  std::size_t at = 0;
};

// How a reader of a whole part took the bytes given to it.
enum class PartRead : std::uint8_t {
  kRead,     // read; a first piece also ended where a piece between may start
  kStopped,  // the reader stopped, as the one-thread reader would
  kFailed,   // the bytes do not read as they should: read the part in one piece
};

namespace detail {

// Parts without a place to cut are held up to four times this before they are read in one piece.
inline constexpr std::size_t kMinPieceBytes = std::size_t{4} << 20;

}  // namespace detail

// Reads the part at `index` in pieces, tuned by `tuning`:
//   find_cut(held): on the inflating thread, with the bytes of the part not cut yet (more than
//     tuning.piece_bytes of them): where the next piece starts, past piece_bytes. After kAt the
//     bytes held start at that cut on the next call;
//   read_first(text) -> PartRead: the first piece, by the reader of the whole part;
//   read_piece(text, slot) -> std::optional<Piece>: a piece between, read on its own (nothing when
//     it does not read: kRetry); `slot`, below the thread count, names the thread that reads the
//     piece (one thread per slot at a time), so that pieces may share its storage;
//   merge(piece&&, read_through) -> bool: adds one piece's results, called in part order after the
//     first piece; `read_through` is the number of bytes of the part up to the piece's end. False
//     when they cannot be merged (kRetry);
//   read_last(text) -> PartRead: what follows the last cut, by the reader of the whole part once
//     every piece before was read and merged, to the end of the part; the whole part when it was
//     never cut.
// The package's inflate allowance is charged as usual; on kRetry the caller restores it.
template <typename FindCut, typename ReadFirst, typename ReadPiece, typename Merge,
          typename ReadLast>
PiecesOutcome read_part_in_pieces(ZipPackage& package, std::uint64_t index,
                                  const PieceTuning& tuning, FindCut find_cut, ReadFirst read_first,
                                  ReadPiece read_piece, Merge merge, ReadLast read_last) {
  using Piece = typename decltype(read_piece(std::string_view(), 0u))::value_type;
  const unsigned threads = tuning.thread_count();

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;  // pieces waiting for a thread, in order
  std::size_t queued_first = 0;   // the number of the piece at the front of the queue
  std::size_t submitted = 0;      // pieces cut so far (the first one included)
  std::vector<std::optional<Piece>> done;
  std::vector<std::uint64_t> ends;  // where each piece ends in the part
  std::size_t merged = 0;  // pieces merged (the first counts once the whole-part reader read it)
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
        const PartRead read = read_first(std::string_view(text));
        stopped = read == PartRead::kStopped;
        ok = read == PartRead::kRead;
      } else {
        std::optional<Piece> read = read_piece(std::string_view(text), slot);
        ok = read.has_value();
        if (ok) result.emplace(std::move(*read));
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
  const std::size_t buffer_bytes = tuning.piece_bytes + (std::size_t{80} << 10);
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
    cut_bytes += text.size();
    queue.push_back(std::move(text));
    done.emplace_back();
    ends.push_back(cut_bytes);
    ++submitted;
    changed.notify_all();
    return true;
  };

  const auto outcome_of = [](PartRead read) {
    switch (read) {
      case PartRead::kRead:
        return PiecesOutcome::kDone;
      case PartRead::kStopped:
        return PiecesOutcome::kStopped;
      case PartRead::kFailed:
        break;
    }
    return PiecesOutcome::kRetry;
  };

  const bool streamed = package.stream(index, [&](std::string_view chunk) {
    buffer.append(chunk);
    while (buffer.size() > tuning.piece_bytes) {
      const CutSearch cut = find_cut(std::string_view(buffer));
      if (cut.kind == CutSearch::kNever) return false;
      if (cut.kind == CutSearch::kNotYet) {
        // A part that never gives a place to cut is read in one piece instead of being held
        // whole.
        return buffer.size() <
               4 * std::max<std::size_t>(tuning.piece_bytes, detail::kMinPieceBytes);
      }
      std::string rest = take_buffer();
      rest.assign(buffer, cut.at);
      buffer.resize(cut.at);
      std::string piece = std::move(buffer);
      buffer = std::move(rest);
      if (!submit(std::move(piece))) return false;
    }
    return true;
  });

  if (submitted == 0) {
    // The part never grew past one piece: its reader reads it whole.
    if (!streamed) return PiecesOutcome::kRetry;
    return outcome_of(read_last(std::string_view(buffer)));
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
  // The last piece, read as if it followed the first. A reader that stops here may have stopped
  // for what the merged pieces hold (the memory budget, which they reach otherwise than the
  // one-thread reader): only reading the part in one piece tells.
  const PiecesOutcome last = outcome_of(read_last(std::string_view(buffer)));
  return last == PiecesOutcome::kStopped ? PiecesOutcome::kRetry : last;
}

// Reads a part in pieces when there is more than one thread to read them, else in one piece:
// `in_pieces()` gives a PiecesOutcome; `read_whole(again)` reads the part in one piece, `again`
// when the pieces were given up and what they left must be emptied first. A part whose pieces
// went beyond the memory budget is read again as well: where the one-thread reader stops depends
// on how its columns grew, so only it can tell whether the sheet is refused.
template <typename InPieces, typename ReadWhole>
bool read_part_on_every_core(ZipPackage& package, InPieces in_pieces, ReadWhole read_whole) {
  if (piece_tuning().threads == 1 || core_count() <= 1) return read_whole(false);
  const std::uint64_t inflate_left = package.inflate_left();
  const PiecesOutcome outcome = in_pieces();
  if (outcome != PiecesOutcome::kRetry) return outcome == PiecesOutcome::kDone;
  package.restore_inflate_left(inflate_left);  // the same bytes, not charged twice
  return read_whole(true);
}

}  // namespace rend
