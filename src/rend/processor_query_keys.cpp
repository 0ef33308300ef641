// Hash maps and interners behind grouping, pivots and distinct counts.
#include <cstring>

#include "query_keys.h"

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

CellKeys cell_keys(const Column& column) {
  CellKeys keys;
  keys.ids.reserve(column.cells.size());
  // Numbers are cached by kind and bit pattern, so that each distinct value is formatted once.
  // (The same bits always give the same text; the kinds are kept apart because, say, the signed
  // -1 and the unsigned 2^64-1 share their bits but not their text.)
  U64Map number_ids[3];
  ShortTextIds short_ids;
  std::string buffer;
  for (std::size_t row_idx = 0; row_idx < column.cells.size(); ++row_idx) {
    prefetch_text_ahead(column.cells, row_idx);
    const CellValue& cell = column.cells[row_idx];
    std::uint32_t id = 0;
    switch (cell.kind()) {
      case CellKind::kText: {
        const std::string_view text = cell.as_text();
        id = text.size() <= kShortText ? short_ids.id(text, keys.texts)
                                       : keys.texts.insert(text, true).id;
        break;
      }
      case CellKind::kNull:
        id = keys.texts.insert("", true).id;
        break;
      case CellKind::kBool:
        id = keys.texts.insert(cell.as_bool() ? "true" : "false", true).id;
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
          cached = keys.texts.insert(buffer, false).id;
        }
        id = cached;
        break;
      }
      case CellKind::kJson:
        buffer.clear();
        append_value_text(buffer, cell);
        id = keys.texts.insert(buffer, false).id;
        break;
    }
    keys.ids.push_back(id);
  }
  return keys;
}

RowGroups group_rows(const Table& table, std::span<const std::size_t> col_indexes) {
  RowGroups groups;
  const std::size_t width = col_indexes.size();
  std::vector<CellKeys> keys;
  keys.reserve(width);
  for (std::size_t col_idx : col_indexes) keys.push_back(cell_keys(table.column(col_idx)));

  groups.group_of_row.resize(table.row_count);
  if (width == 1) {
    // One column: its text ids already count up in first-seen order.
    groups.group_of_row = std::move(keys[0].ids);
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      if (groups.group_of_row[row_idx] == groups.first_rows.size()) {
        groups.first_rows.push_back(row_idx);
      }
    }
    return groups;
  }
  TupleInterner tuples(width);
  std::vector<std::uint32_t> tuple(width);
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    for (std::size_t item = 0; item < width; ++item) tuple[item] = keys[item].ids[row_idx];
    const std::uint32_t group = tuples.intern(tuple.data());
    if (group == groups.first_rows.size()) groups.first_rows.push_back(row_idx);
    groups.group_of_row[row_idx] = group;
  }
  return groups;
}

}  // namespace rend
