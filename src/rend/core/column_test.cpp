/*
 * Checks that text cells stay readable after being copied between columns: a cell holds a view
 * into an arena block, and the column's owners list keeps that block alive once the builder and
 * the source column are gone.
 */
#include "core/column.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rend {
namespace {

std::vector<std::string> texts(const Column& column) {
  std::vector<std::string> out;
  for (const CellValue& cell : column.cells) out.emplace_back(cell.as_text());
  return out;
}

TEST(ColumnBuilder, CellsTakenFromAColumnKeepItsStorageAlive) {
  ColumnPtr source;
  {
    ColumnBuilder builder;
    builder.push_text("first");
    builder.push_text(std::string(40'000, 'x'));  // a block of its own
    source = builder.finish();
  }
  ColumnBuilder copy;
  copy.push_from(*source, 1);
  // The source is already kept from the call before, so its owners are not gone through again.
  copy.push_from(*source, 0);
  copy.push_text("own");
  const ColumnPtr built = copy.finish();
  source.reset();  // only the new column holds the texts now
  EXPECT_EQ(texts(*built), (std::vector<std::string>{std::string(40'000, 'x'), "first", "own"}));
}

TEST(GatherColumn, RowsInTheGivenOrder) {
  ColumnBuilder builder;
  for (const char* text : {"a", "b", "c"}) builder.push_text(text);
  const ColumnPtr source = builder.finish();
  const std::size_t rows[] = {2, 0, 2};
  const ColumnPtr gathered = gather_column(*source, rows);
  EXPECT_EQ(texts(*gathered), (std::vector<std::string>{"c", "a", "c"}));
  // Gathering copies cells, not text, so both columns must share the same storage.
  EXPECT_EQ(gathered->owners, source->owners);
}

TEST(StringArena, TextsStayWhereTheyWere) {
  StringArena arena;
  const std::string_view small = arena.add("abc");
  const std::string_view large = arena.add(std::string(100'000, 'y'));
  // These 450,000 bytes need several 64 KiB blocks. The growing block list moves only its
  // pointers, so the two earlier views must still read correctly.
  for (int idx = 0; idx < 50'000; ++idx) arena.add("more text");
  EXPECT_EQ(small, "abc");
  EXPECT_EQ(large, std::string(100'000, 'y'));
  EXPECT_EQ(arena.bytes(), 3u + 100'000u + 50'000u * 9u);
  EXPECT_TRUE(arena.add("").empty());
}

}  // namespace
}  // namespace rend
