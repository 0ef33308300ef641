// Hash maps and interners behind grouping, pivots and distinct counts.
#include "query/keys.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cell_text.h"
#include "core/memory_budget.h"
#include "core/parallel.h"

namespace rend {

namespace {

constexpr std::size_t kInitialSlots = 64;

__extension__ typedef unsigned __int128 U128;

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const U128 product = static_cast<U128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Slots are at most half full.
bool needs_growth(std::size_t size, std::size_t slot_count) { return 2 * (size + 1) > slot_count; }

// A text of up to 16 bytes as two words and its size: for each size the words hold every byte
// (8 to 16 bytes: the first and the last eight, overlapping), so equal keys are equal texts.
struct ShortText {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint32_t size = 0;
  friend bool operator==(const ShortText&, const ShortText&) = default;
};
constexpr std::size_t kShortText = 16;

template <typename Word>
std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

ShortText short_text(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  ShortText key;
  key.size = static_cast<std::uint32_t>(size);
  if (size >= 8) {
    key.first = load<std::uint64_t>(bytes);
    key.second = load<std::uint64_t>(bytes + size - 8);
  } else if (size >= 4) {
    key.first = load<std::uint32_t>(bytes) | load<std::uint32_t>(bytes + size - 4) << 32;
  } else if (size > 0) {
    key.first = load<std::uint8_t>(bytes) | load<std::uint8_t>(bytes + size / 2) << 8 |
                load<std::uint8_t>(bytes + size - 1) << 16;
  }
  return key;
}

// Short texts to their ids in a TextIdSet: columns of codes, names, cities and dates are read
// with one multiplication and a probe of a small table per row, without hashing the text byte by
// byte or comparing it through memcmp.
class ShortTextIds {
 public:
  // The id of `text` (at most kShortText bytes) in `texts`, inserted there when new.
  std::uint32_t id(std::string_view text, TextIdSet& texts) {
    if (needs_growth(size_, slots_.size())) grow();
    const ShortText key = short_text(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.id_plus_one == 0) {
        const std::uint32_t id = texts.insert(text, true).id;
        slot = Slot{key, id + 1};
        ++size_;
        return id;
      }
      if (slot.key == key) return slot.id_plus_one - 1;
    }
  }

 private:
  struct Slot {
    ShortText key;
    std::uint32_t id_plus_one = 0;
  };
  static std::uint64_t hash(const ShortText& key) {
    return mix(key.first ^ 0x9e3779b97f4a7c15ull,
               key.second ^ (key.size * 0xbf58476d1ce4e5b9ull) ^ 0x94d049bb133111ebull);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id_plus_one == 0) continue;
      std::size_t at = hash(slot.key) & mask;
      while (slots_[at].id_plus_one != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace

std::optional<double> exact_number(std::string_view text) {
  if (trim_unicode(text).size() != text.size()) return std::nullopt;
  return parse_number(text);
}

std::uint64_t hash_u64(std::uint64_t value) {
  return mix(value ^ 0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull);
}

// --- U64Map --------------------------------------------------------------------------------------

std::uint32_t& U64Map::insert(std::uint64_t key, bool& inserted) {
  if (needs_growth(size_, slots_.size())) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash_u64(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      slot = Slot{key, 0, true};
      ++size_;
      inserted = true;
      return slot.value;
    }
    if (slot.key == key) {
      inserted = false;
      return slot.value;
    }
  }
}

void U64Map::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    std::size_t at = hash_u64(slot.key) & mask;
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// --- TupleInterner -------------------------------------------------------------------------------

std::uint32_t TupleInterner::intern(const std::uint32_t* tuple) {
  if (needs_growth(count_, slots_.size())) grow();
  std::uint64_t hash = 0;
  for (std::size_t item = 0; item < width_; ++item) hash = hash_u64(hash ^ tuple[item]);
  const std::size_t mask = slots_.size() - 1;
  const std::size_t bytes = width_ * sizeof(std::uint32_t);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t id_plus_one = slots_[at];
    if (id_plus_one == 0) {
      tuples_.insert(tuples_.end(), tuple, tuple + width_);
      hashes_.push_back(hash);
      slots_[at] = ++count_;
      return count_ - 1;
    }
    const std::uint32_t id = id_plus_one - 1;
    if (hashes_[id] == hash && std::memcmp(tuples_.data() + id * width_, tuple, bytes) == 0)
      return id;
  }
}

void TupleInterner::grow() {
  slots_.assign(slots_.empty() ? kInitialSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t id = 0; id < count_; ++id) {
    std::size_t at = hashes_[id] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = id + 1;
  }
}

// --- cell keys -----------------------------------------------------------------------------------

namespace {

// The keys of some cells, ids counting from 0 in their first-seen order: the texts are returned,
// the ids written to `ids` (one per cell).
TextIdSet cell_keys_of(std::span<const CellValue> cells, std::span<std::uint32_t> ids) {
  TextIdSet texts;
  // Numbers are cached by kind and bit pattern, so that each distinct value is formatted once.
  // (The same bits always give the same text; the kinds are kept apart because, say, the signed
  // -1 and the unsigned 2^64-1 share their bits but not their text.)
  U64Map number_ids[3];
  ShortTextIds short_ids;
  std::string buffer;
  for (std::size_t row_idx = 0; row_idx < cells.size(); ++row_idx) {
    prefetch_text_ahead(cells, row_idx);
    const CellValue& cell = cells[row_idx];
    std::uint32_t id = 0;
    switch (cell.kind()) {
      case CellKind::kText: {
        const std::string_view text = cell.as_text();
        id = text.size() <= kShortText ? short_ids.id(text, texts) : texts.insert(text, true).id;
        break;
      }
      case CellKind::kNull:
        id = texts.insert("", true).id;
        break;
      case CellKind::kBool:
        id = texts.insert(cell.as_bool() ? "true" : "false", true).id;
        break;
      case CellKind::kUint:
      case CellKind::kInt:
      case CellKind::kFloat: {
        const auto kind_idx =
            static_cast<std::size_t>(cell.kind()) - static_cast<std::size_t>(CellKind::kUint);
        const std::uint64_t bits = cell.as_uint();
        bool inserted = false;
        std::uint32_t& cached = number_ids[kind_idx].insert(bits, inserted);
        if (inserted) {
          buffer.clear();
          append_value_text(buffer, cell);
          cached = texts.insert(buffer, false).id;
        }
        id = cached;
        break;
      }
    }
    ids[row_idx] = id;
  }
  return texts;
}

}  // namespace

QueryPieces& query_pieces() {
  static QueryPieces pieces;
  return pieces;
}

std::size_t query_piece_count(std::size_t rows) {
  const QueryPieces& tuning = query_pieces();
  if (rows < std::max<std::size_t>(tuning.min_rows, 2) || tuning.threads == 1) return 1;
  const unsigned threads = tuning.threads != 0 ? tuning.threads : core_count();
  if (threads <= 1) return 1;
  // A few pieces per thread, so that a slow piece does not hold the others up.
  return std::min<std::size_t>(rows, std::size_t{threads} * 4);
}

unsigned query_threads() {
  const QueryPieces& tuning = query_pieces();
  return tuning.threads != 0 ? tuning.threads : core_count();
}

namespace {

// Helper threads that wait for the next step between steps (they are never joined: they live as
// long as the program).
class QueryWorkers {
 public:
  // False when a step is already running.
  bool run(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
    std::unique_lock busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    std::unique_lock lock(mutex_);
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    while (helpers_ + 1 < wanted) {
      try {
        std::thread([this, seen = generation_] { serve(seen); }).detach();
        ++helpers_;
      } catch (const std::system_error&) {
        break;
      }
    }
    task_ = &task;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    joined_ = 0;
    joining_ = std::min<std::size_t>(helpers_, wanted > 0 ? wanted - 1 : 0);
    ++generation_;
    changed_.notify_all();
    lock.unlock();
    work();
    lock.lock();
    done_.wait(lock, [&] { return joined_ == joining_ && active_ == 0; });
    task_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
    return true;
  }

 private:
  // `seen`: the last step this thread has been offered (the one before it was started).
  void serve(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (joined_ >= joining_) continue;
      ++joined_;
      ++active_;
      lock.unlock();
      work();
      lock.lock();
      --active_;
      done_.notify_all();
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (failure_ == nullptr && next_ < count_) {
      const std::size_t index = next_++;
      const std::function<void(std::size_t)>* task = task_;
      lock.unlock();
      try {
        (*task)(index);
        lock.lock();
      } catch (...) {
        lock.lock();
        if (failure_ == nullptr) failure_ = std::current_exception();
      }
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable done_;
  std::size_t helpers_ = 0;
  std::uint64_t generation_ = 0;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t joined_ = 0;
  std::size_t joining_ = 0;
  std::size_t active_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

void run_query_pieces(std::size_t count, const std::function<void(std::size_t)>& task) {
  const unsigned threads = query_threads();
  if (count == 0) return;
  if (count == 1 || threads <= 1) {
    for (std::size_t index = 0; index < count; ++index) task(index);
    return;
  }
  // A step inside a step works alone.
  thread_local bool in_step = false;
  static QueryWorkers* workers = new QueryWorkers();  // never destroyed: its threads outlive main
  if (!in_step) {
    in_step = true;
    try {
      const bool ran = workers->run(count, threads, task);
      in_step = false;
      if (ran) return;
    } catch (...) {
      in_step = false;
      throw;
    }
  }
  for (std::size_t index = 0; index < count; ++index) task(index);
}

// Each piece keys its own rows; the pieces' texts then get their ids in piece order, each piece's
// in its own first-seen order, which is the first-seen order of the whole column.
CellKeys cell_keys(const Column& column) {
  const std::size_t rows = column.cells.size();
  const std::size_t pieces = query_piece_count(rows);
  CellKeys keys;
  keys.ids.resize(rows);
  if (pieces == 1) {
    keys.texts = cell_keys_of(column.cells, keys.ids);
    return keys;
  }
  // The pieces write their own ids in place, then turn them into the column's.
  std::vector<TextIdSet> texts(pieces);
  const std::span<const CellValue> cells(column.cells);
  const std::span<std::uint32_t> ids(keys.ids);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    texts[piece] = cell_keys_of(cells.subspan(begin, end - begin), ids.subspan(begin, end - begin));
  });
  std::vector<std::vector<std::uint32_t>> global_ids(pieces);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    global_ids[piece].resize(texts[piece].size());
    for (std::uint32_t id = 0; id < texts[piece].size(); ++id) {
      global_ids[piece][id] = keys.texts.insert(texts[piece].key(id), true).id;
    }
  }
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    const std::vector<std::uint32_t>& global = global_ids[piece];
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      ids[row_idx] = global[ids[row_idx]];
    }
  });
  keys.piece_texts = std::move(texts);
  return keys;
}

namespace {

// Tuples numbered by their place among all combinations of the key lists' ids (the first list's
// id the most significant), when there are few enough combinations to give each a slot: a row then
// costs a multiplication per key, never a hash. 0 when there are too many.
std::size_t dense_tuple_count(std::span<const CellKeys> keys, std::size_t rows) {
  std::size_t combinations = 1;
  for (const CellKeys& key : keys)
    combinations = saturating_product(combinations, key.texts.size());
  // The ids of the places take at most a byte per row, and so do the flags of every piece.
  return combinations <= std::max<std::size_t>(rows / 4, 1024) ? combinations : 0;
}

// intern_row_tuples through the dense numbering: each piece writes its rows' places and notes the
// rows where a place is first seen in the piece; those rows, taken in piece order, give the places
// their ids in first-seen order.
RowGroups intern_dense_tuples(std::span<const CellKeys> keys, std::size_t rows,
                              std::size_t combinations) {
  RowGroups groups;
  groups.group_of_row.resize(rows);
  const std::size_t pieces = query_piece_count(rows);
  std::vector<std::vector<std::size_t>> piece_first_rows(pieces);
  struct Digit {
    const std::uint32_t* ids;
    std::size_t base;
  };
  std::vector<Digit> digits;
  for (const CellKeys& key : keys) digits.push_back({key.ids.data(), key.texts.size()});
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    std::vector<std::uint64_t> seen((combinations + 63) / 64, 0);
    std::vector<std::size_t>& first_rows = piece_first_rows[piece];
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      std::size_t place = 0;
      for (const Digit& digit : digits) place = place * digit.base + digit.ids[row_idx];
      std::uint64_t& word = seen[place / 64];
      const std::uint64_t bit = std::uint64_t{1} << (place % 64);
      if ((word & bit) == 0) {
        word |= bit;
        first_rows.push_back(row_idx);
      }
      groups.group_of_row[row_idx] = static_cast<std::uint32_t>(place);
    }
  });
  constexpr std::uint32_t kUnseen = 0xffffffffu;
  std::vector<std::uint32_t> id_of_place(combinations, kUnseen);
  for (const std::vector<std::size_t>& first_rows : piece_first_rows) {
    for (const std::size_t row_idx : first_rows) {
      std::uint32_t& id = id_of_place[groups.group_of_row[row_idx]];
      if (id != kUnseen) continue;
      id = static_cast<std::uint32_t>(groups.first_rows.size());
      groups.first_rows.push_back(row_idx);
    }
  }
  for_each_piece(rows, pieces, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      groups.group_of_row[row_idx] = id_of_place[groups.group_of_row[row_idx]];
    }
  });
  return groups;
}

}  // namespace

RowGroups intern_row_tuples(std::span<const CellKeys> keys, std::size_t rows) {
  if (const std::size_t combinations = dense_tuple_count(keys, rows); combinations > 0) {
    return intern_dense_tuples(keys, rows, combinations);
  }
  RowGroups groups;
  const std::size_t width = keys.size();
  groups.group_of_row.resize(rows);
  const auto intern_range = [&](std::size_t begin, std::size_t end, TupleInterner& tuples,
                                std::vector<std::size_t>& first_rows) {
    std::vector<std::uint32_t> tuple(width);
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      for (std::size_t item = 0; item < width; ++item) tuple[item] = keys[item].ids[row_idx];
      const std::uint32_t group = tuples.intern(tuple.data());
      if (group == first_rows.size()) first_rows.push_back(row_idx);
      groups.group_of_row[row_idx] = group;
    }
  };
  const std::size_t pieces = query_piece_count(rows);
  if (pieces == 1) {
    TupleInterner tuples(width);
    intern_range(0, rows, tuples, groups.first_rows);
    return groups;
  }
  // Each piece numbers its own tuples; their first rows, taken in piece order, then give the
  // tuples their ids in the order of the whole table.
  std::vector<std::vector<std::size_t>> piece_first_rows(pieces);
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    TupleInterner tuples(width);
    intern_range(begin, end, tuples, piece_first_rows[piece]);
  });
  TupleInterner tuples(width);
  std::vector<std::uint32_t> tuple(width);
  std::vector<std::vector<std::uint32_t>> global_ids(pieces);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    for (const std::size_t row_idx : piece_first_rows[piece]) {
      for (std::size_t item = 0; item < width; ++item) tuple[item] = keys[item].ids[row_idx];
      const std::uint32_t group = tuples.intern(tuple.data());
      if (group == groups.first_rows.size()) groups.first_rows.push_back(row_idx);
      global_ids[piece].push_back(group);
    }
  }
  for_each_piece(rows, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    const std::vector<std::uint32_t>& global = global_ids[piece];
    for (std::size_t row_idx = begin; row_idx < end; ++row_idx) {
      groups.group_of_row[row_idx] = global[groups.group_of_row[row_idx]];
    }
  });
  return groups;
}

RowGroups group_rows(const Table& table, std::span<const std::size_t> col_indexes) {
  const std::size_t width = col_indexes.size();
  std::vector<CellKeys> keys;
  keys.reserve(width);
  for (std::size_t col_idx : col_indexes) keys.push_back(cell_keys(table.column(col_idx)));

  if (width == 1) {
    // One column: its text ids already count up in first-seen order.
    RowGroups groups;
    groups.group_of_row = std::move(keys[0].ids);
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      if (groups.group_of_row[row_idx] == groups.first_rows.size()) {
        groups.first_rows.push_back(row_idx);
      }
    }
    return groups;
  }
  return intern_row_tuples(keys, table.row_count);
}

}  // namespace rend
