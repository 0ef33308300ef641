// Text storage, column building and gathers.
#include "core/column.h"

#include <cstring>

namespace rend {

namespace {

constexpr std::size_t kArenaBlock = 64 * 1024;

}  // namespace

std::string_view StringArena::add(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    if (text.size() >= kArenaBlock / 4) {
      // Large texts get a block of their own so that the current block keeps its free space.
      auto block = std::make_unique<char[]>(text.size());
      std::memcpy(block.get(), text.data(), text.size());
      const char* data = block.get();
      blocks_.push_back(std::move(block));
      bytes_ += text.size();
      return {data, text.size()};
    }
    blocks_.push_back(std::make_unique<char[]>(kArenaBlock));
    cursor_ = blocks_.back().get();
    left_ = kArenaBlock;
  }
  std::memcpy(cursor_, text.data(), text.size());
  std::string_view stored(cursor_, text.size());
  cursor_ += text.size();
  left_ -= text.size();
  bytes_ += text.size();
  return stored;
}

ColumnBuilder::ColumnBuilder(std::size_t reserve) : column_(std::make_shared<Column>()) {
  column_->cells.reserve(reserve);
}

void ColumnBuilder::push_text(std::string_view text) {
  if (!arena_) arena_ = std::make_shared<StringArena>();
  column_->cells.push_back(CellValue::text_ref(arena_->add(text)));
}

void ColumnBuilder::keep(const Column& source) {
  if (&source == last_kept_) return;
  last_kept_ = &source;
  for (const auto& owner : source.owners) {
    bool present = false;
    for (const auto& have : column_->owners) present = present || have == owner;
    if (!present) column_->owners.push_back(owner);
  }
}

void ColumnBuilder::push_from(const Column& source, std::size_t row_idx) {
  keep(source);
  column_->cells.push_back(source.cells[row_idx]);
}

ColumnPtr ColumnBuilder::finish() {
  if (arena_) column_->owners.push_back(std::move(arena_));
  ColumnPtr done = std::move(column_);
  column_ = std::make_shared<Column>();
  last_kept_ = nullptr;
  return done;
}

ColumnPtr gather_column(const Column& column, std::span<const std::size_t> row_indexes) {
  // Indexes in an arbitrary order (a sort's permutation) miss the cache at nearly every cell:
  // the cell a few indexes ahead is asked for early.
  constexpr std::size_t kPrefetchAhead = 16;
  auto result = std::make_shared<Column>();
  result->cells.reserve(row_indexes.size());
  const CellValue* cells = column.cells.data();
  for (std::size_t at = 0; at < row_indexes.size(); ++at) {
    if (at + kPrefetchAhead < row_indexes.size()) {
      __builtin_prefetch(cells + row_indexes[at + kPrefetchAhead]);
    }
    result->cells.push_back(cells[row_indexes[at]]);
  }
  result->owners = column.owners;
  return result;
}

}  // namespace rend
