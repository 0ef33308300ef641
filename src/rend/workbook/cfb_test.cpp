/*
 * Checks read_compound_stream() against a container built byte by byte in memory. Book lays out a
 * valid file with one stream in full sectors and one in the mini stream. Each case starts from a
 * new Book, may overwrite or cut some of its bytes, and compares what is read with the expected
 * bytes or with nothing. The offsets written here must agree with those that open() and
 * read_directory() read.
 */
#include "workbook/cfb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rend {
namespace {

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::size_t kSector = 512;

// Writes in place, low byte first. The string is not grown, so both positions must already exist.
void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<char>(value >> shift);
}

// The bytes repeat every 251, which divides neither 512 nor 64, so sectors read twice or in the
// wrong order show up as a difference.
std::string pattern(std::size_t size, int step) {
  std::string bytes(size, '\0');
  for (std::size_t idx = 0; idx < size; ++idx) bytes[idx] = static_cast<char>(idx * step % 251);
  return bytes;
}

const std::string kLarge = pattern(4200, 7);  // over the 4096-byte cutoff: in sectors of its own
const std::string kSmall = pattern(100, 3);   // in the mini stream

// A compound file of 512-byte sectors: 0 the FAT, 1 the directory, 2-10 the stream "Workbook",
// 11 the mini FAT, 12 the mini stream, whose mini sectors 0 and 1 hold the stream "Small".
struct Book {
  std::string bytes = std::string(kSector * 14, '\0');

  // The header fills the first 512 bytes, so sector 2 starts at 1536.
  static std::size_t sector(std::uint32_t id) { return (id + 1) * kSector; }
  // The single FAT sector holds 128 entries, so an id of 128 or more would write into the
  // directory.
  void set_fat(std::uint32_t id, std::uint32_t next) { put_u32(bytes, sector(0) + id * 4, next); }
  void set_mini_fat(std::uint32_t id, std::uint32_t next) {
    put_u32(bytes, sector(11) + id * 4, next);
  }
  std::size_t entry(std::size_t idx) const { return sector(1) + idx * 128; }
  void add_entry(std::size_t idx, std::string_view name, std::uint8_t type, std::uint32_t start,
                 std::uint32_t size) {
    const std::size_t at = entry(idx);
    for (std::size_t pos = 0; pos < name.size(); ++pos) put_u16(bytes, at + pos * 2, name[pos]);
    // The length is in bytes and includes the closing zero unit: "Small" gives (5 + 1) * 2 = 12.
    // The zero itself is there from the initial fill.
    put_u16(bytes, at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    bytes[at + 66] = static_cast<char>(type);
    // The reader goes through the entries in order and skips these three links.
    for (std::size_t link = 0; link < 3; ++link) put_u32(bytes, at + 68 + link * 4, kFree);
    put_u32(bytes, at + 116, start);
    put_u32(bytes, at + 120, size);
  }

  Book() {
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put_u16(bytes, 24, 0x3E);
    put_u16(bytes, 26, 3);
    put_u16(bytes, 28, 0xFFFE);
    put_u16(bytes, 30, 9);  // 512-byte sectors
    put_u16(bytes, 32, 6);  // 64-byte mini sectors
    put_u32(bytes, 44, 1);  // one FAT sector
    put_u32(bytes, 48, 1);  // the directory
    put_u32(bytes, 56, 4096);
    put_u32(bytes, 60, 11);  // the mini FAT
    put_u32(bytes, 64, 1);
    put_u32(bytes, 68, kEnd);  // no DIFAT sectors
    put_u32(bytes, 76, 0);     // the FAT is sector 0
    for (std::size_t idx = 1; idx < 109; ++idx) put_u32(bytes, 76 + idx * 4, kFree);
    // Marks the whole table free first, so this has to come before the links set below.
    for (std::uint32_t id = 0; id < 128; ++id) set_fat(id, kFree);
    set_fat(0, kFatSector);
    set_fat(1, kEnd);
    for (std::uint32_t id = 2; id < 10; ++id) set_fat(id, id + 1);
    set_fat(10, kEnd);
    set_fat(11, kEnd);
    set_fat(12, kEnd);
    for (std::uint32_t id = 0; id < 128; ++id) set_mini_fat(id, kFree);
    set_mini_fat(0, 1);
    set_mini_fat(1, kEnd);
    // The size of 128 covers two mini sectors. With less, the second one of "Small" would be out
    // of range.
    add_entry(0, "Root Entry", 5, 12, 128);
    add_entry(1, "Workbook", 2, 2, static_cast<std::uint32_t>(kLarge.size()));
    add_entry(2, "Small", 2, 0, static_cast<std::uint32_t>(kSmall.size()));
    bytes.replace(sector(2), kLarge.size(), kLarge);
    bytes.replace(sector(12), kSmall.size(), kSmall);
  }
};

// Streams in sectors and in the mini stream, found by name whatever its letter case; a damaged
// container gives nothing, never more than the file holds and never an endless walk.
TEST(CompoundFile, ReadsStreamsAndRefusesDamage) {
  struct Case {
    const char* name;
    std::function<void(Book&)> damage;
    const char* stream;
    std::optional<std::string> expected;
  };
  // Some cases traced: "chain ends early" leaves sectors 2 to 6, 2560 of 4200 bytes. "file cut
  // short" keeps ids 0 to 5, so the walk is refused at 6. "chain leaves the file" meets id 4000,
  // beyond the 128 FAT entries.
  const Case cases[] = {
      {"sectors", {}, "Workbook", kLarge},
      {"letter case", {}, "WORKBOOK", kLarge},
      {"mini stream", {}, "small", kSmall},
      {"no such stream", {}, "Book", std::nullopt},
      {"the root is no stream", {}, "Root Entry", std::nullopt},
      {"chain loops past its size",
       [](Book& book) {
         // Sectors 3 to 6 now repeat. The size is raised too, because nine steps around the loop
         // would already yield 4200 bytes; with the larger size the walk runs into the limit of 13
         // steps.
         book.set_fat(6, 3);
         put_u32(book.bytes, book.entry(1) + 120, 0x7FFFFFFF);
       },
       "Workbook", std::nullopt},
      {"directory chain loops", [](Book& book) { book.set_fat(1, 1); }, "Workbook", std::nullopt},
      {"chain ends early", [](Book& book) { book.set_fat(6, kEnd); }, "Workbook", std::nullopt},
      {"chain leaves the file", [](Book& book) { book.set_fat(6, 4000); }, "Workbook",
       std::nullopt},
      {"size beyond the chain", [](Book& book) { put_u32(book.bytes, book.entry(1) + 120, kFree); },
       "Workbook", std::nullopt},
      {"file cut short", [](Book& book) { book.bytes.resize(Book::sector(6)); }, "Workbook",
       std::nullopt},
      {"mini chain ends early", [](Book& book) { book.set_mini_fat(0, kEnd); }, "Small",
       std::nullopt},
      {"other streams unharmed", [](Book& book) { book.set_mini_fat(0, kEnd); }, "Workbook",
       kLarge},
      {"signature", [](Book& book) { book.bytes[7] = 'x'; }, "Workbook", std::nullopt},
      {"sector size", [](Book& book) { put_u16(book.bytes, 30, 10); }, "Workbook", std::nullopt},
      {"byte order", [](Book& book) { put_u16(book.bytes, 28, 0xFEFF); }, "Workbook", std::nullopt},
      {"header only", [](Book& book) { book.bytes.resize(kSector); }, "Workbook", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Book book;
    // An empty function stands for an undamaged book, and calling it would throw.
    if (test.damage) test.damage(book);
    const std::optional<std::string> stream = read_compound_stream(book.bytes, test.stream);
    // Compared whole, but reported by size: the streams are kilobytes of bytes.
    EXPECT_TRUE(stream == test.expected)
        << (stream ? std::to_string(stream->size()) + " bytes" : "nothing") << " instead of "
        << (test.expected ? std::to_string(test.expected->size()) + " bytes" : "nothing");
  }
}

}  // namespace
}  // namespace rend
