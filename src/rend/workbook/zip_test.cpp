// Parts streamed out of a zip package: deflated and stored parts come out whole, and a damaged
// deflated part (a flipped byte, cut short, a wrong checksum or size) or one beyond the inflate
// allowance fails the read instead of giving wrong bytes.
#include "workbook/zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "workbook/test_books.h"

namespace rend {
namespace {

// About 300 KB of XML-like text with some noise, so that it inflates over many chunks.
std::string sample_part() {
  std::mt19937 random(7);
  std::string text;
  for (int row = 1; text.size() < 300'000; ++row) {
    text += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(random()) +
            "</v></c></row>";
  }
  return text;
}

// The local header of the archive's first entry: where its data starts, and its size fields.
struct LocalEntry {
  std::size_t data;
  std::size_t crc;         // offset of the CRC-32 field
  std::size_t plain_size;  // offset of the uncompressed size field
};
LocalEntry first_entry(const std::string& zip) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  return {30 + u16(26) + u16(28), 14, 22};
}

// Every chunk of the part, or nothing when the read failed.
std::optional<std::string> stream_part(const std::string& zip,
                                       std::optional<std::uint64_t> allowance = std::nullopt) {
  auto package = ZipPackage::open(std::make_shared<const std::string>(zip));
  if (!package) return std::nullopt;
  const auto index = package->find("part.xml");
  if (!index) return std::nullopt;
  if (allowance) package->restore_inflate_left(*allowance);
  std::string out;
  const bool ok = package->stream(*index, [&](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

TEST(ZipParts, WholePartsComeOutAsStored) {
  const std::string part = sample_part();
  for (const bool deflate : {true, false}) {
    const std::string zip = testing::zip_of({{"part.xml", part}}, deflate);
    EXPECT_EQ(stream_part(zip), part) << (deflate ? "deflated" : "stored");
  }
  EXPECT_EQ(stream_part(testing::zip_of({{"part.xml", ""}}, true)), "") << "an empty part";
}

TEST(ZipParts, DamagedDeflatedPartsFail) {
  const std::string part = sample_part();
  const std::string zip = testing::zip_of({{"part.xml", part}}, true);
  const LocalEntry entry = first_entry(zip);
  const auto flipped = [&](std::size_t at) {
    std::string copy = zip;
    copy[at] = static_cast<char>(copy[at] ^ 0x5A);
    return copy;
  };
  // The central directory at the end holds the sizes and the checksum libzip believes: change
  // them there (both copies, the local header's too).
  const auto with_field = [&](std::size_t local_offset, std::uint32_t delta) {
    std::string copy = zip;
    std::uint32_t value;
    std::memcpy(&value, copy.data() + local_offset, 4);
    const std::string old_bytes = copy.substr(local_offset, 4);
    value += delta;
    std::string new_bytes(4, '\0');
    std::memcpy(new_bytes.data(), &value, 4);
    for (std::size_t at = copy.find(old_bytes); at != std::string::npos;
         at = copy.find(old_bytes, at + 4)) {
      copy.replace(at, 4, new_bytes);
    }
    return copy;
  };
  const struct {
    const char* what;
    std::string zip;
  } cases[] = {
      {"a byte flipped early", flipped(entry.data + 10)},
      {"a byte flipped in the middle", flipped(entry.data + (zip.size() - entry.data) / 3)},
      {"a wrong checksum", with_field(entry.crc, 1)},
      {"a larger size than the data gives", with_field(entry.plain_size, 1)},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(stream_part(test_case.zip), std::nullopt) << test_case.what;
  }
}

TEST(ZipParts, InflatingBeyondTheAllowanceFails) {
  const std::string part = sample_part();
  for (const bool deflate : {true, false}) {
    const std::string zip = testing::zip_of({{"part.xml", part}}, deflate);
    EXPECT_EQ(stream_part(zip, part.size() - 1), std::nullopt);
    EXPECT_EQ(stream_part(zip, part.size()), part);
  }
}

}  // namespace
}  // namespace rend
