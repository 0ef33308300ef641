// Compound files: a header, a FAT of sector chains (found through the DIFAT), a directory of
// 128-byte entries, and a mini stream with its own mini FAT for streams under the cutoff size.
#include "workbook/cfb.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "workbook/bytes.h"

namespace rend {
namespace {

constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

struct DirectoryEntry {
  std::string name;  // ASCII-lowered; other characters kept as '?'
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

// open() must succeed before has_stream() or stream() is asked. It sets the sector size and count,
// loads the FAT and only then reads the directory, because walking the directory's chain needs all
// of these.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view file) : file_(file) {}

  bool open() {
    if (file_.size() < kHeaderSize || !file_.starts_with(kSignature)) return false;
    ByteReader header(file_.substr(0, kHeaderSize));
    header.skip(8 + 16 + 2 + 2);  // signature, class id, minor and major version
    if (header.u16() != 0xFFFE) return false;
    const std::uint16_t sector_shift = header.u16();
    const std::uint16_t mini_shift = header.u16();
    // Sectors are 512 or 4096 bytes. The mini sector shift must be 6 because mini_stream_part()
    // works with a fixed 64 bytes.
    if ((sector_shift != 9 && sector_shift != 12) || mini_shift != 6) return false;
    sector_size_ = std::size_t{1} << sector_shift;
    header.skip(6 + 4);  // reserved, directory sector count
    const std::uint32_t fat_sectors = header.u32();
    first_directory_ = header.u32();
    header.skip(4);  // transaction signature
    mini_cutoff_ = header.u32();
    first_mini_fat_ = header.u32();
    header.skip(4);  // mini FAT sector count (the chain says it)
    std::uint32_t difat_sector = header.u32();
    header.skip(4);  // DIFAT sector count (the chain says it)
    if (!header.ok() || file_.size() <= sector_size_) return false;
    // The header takes the room of one whole sector, and a last sector cut short still counts.
    // With 7168 bytes and 512-byte sectors this gives (7168 - 1) / 512 = 13, so ids 0 to 12 exist.
    // The size test above keeps the subtraction from wrapping.
    sector_count_ = (file_.size() - sector_size_ + sector_size_ - 1) / sector_size_;

    std::vector<std::uint32_t> fat_sector_ids;
    // Free slots are skipped, and ids beyond the count stated in the header are ignored.
    auto add_fat_sector = [&](std::uint32_t id) {
      if (id != kFreeSector && fat_sector_ids.size() < fat_sectors) fat_sector_ids.push_back(id);
    };
    for (std::size_t idx = 0; idx < kHeaderDifatEntries; ++idx) add_fat_sector(header.u32());
    // The last word of a DIFAT sector is the id of the next one, which leaves 127 FAT sector ids
    // in 512 bytes.
    const std::size_t per_difat = sector_size_ / 4 - 1;
    for (std::size_t steps = 0; difat_sector < sector_count_ && fat_sector_ids.size() < fat_sectors;
         ++steps) {
      if (steps > sector_count_) return false;  // a loop
      ByteReader difat(sector(difat_sector));
      for (std::size_t idx = 0; idx < per_difat; ++idx) add_fat_sector(difat.u32());
      difat_sector = difat.u32();
    }
    // Bounds the reservation below by the file's size, whatever count the header states.
    if (fat_sector_ids.size() > sector_count_) return false;
    fat_.reserve(fat_sector_ids.size() * (sector_size_ / 4));
    for (const std::uint32_t id : fat_sector_ids) {
      if (id >= sector_count_) return false;
      ByteReader entries(sector(id));
      while (entries.left() >= 4) fat_.push_back(entries.u32());
    }
    return read_directory();
  }

  bool has_stream(std::string_view name) const {
    return std::any_of(directory_.begin(), directory_.end(), [&](const DirectoryEntry& entry) {
      return entry.type == kStreamEntry && entry.name == name;
    });
  }

  std::optional<std::string> stream(std::string_view name) const {
    for (const DirectoryEntry& entry : directory_) {
      if (entry.type != kStreamEntry || entry.name != name) continue;
      // The size decides what the start id means. With a cutoff of 4096, a stream of 100 bytes is
      // followed through the mini FAT and one of exactly 4096 bytes through the FAT.
      if (entry.size < mini_cutoff_) return mini_stream_part(entry.start, entry.size);
      return chain(entry.start, entry.size);
    }
    return std::nullopt;
  }

 private:
  std::string_view sector(std::uint32_t id) const {
    // The id is widened before 1 is added: in 32 bits 0xFFFFFFFF would wrap to 0 and give the
    // header.
    const std::size_t offset = (std::size_t{id} + 1) * sector_size_;
    if (offset >= file_.size()) return {};
    return file_.substr(offset, sector_size_);  // the last sector may be cut short
  }

  // The sectors of a chain in order, up to `size` bytes (all of them when size is absent).
  std::optional<std::string> chain(std::uint32_t start, std::optional<std::uint64_t> size) const {
    std::string out;
    std::uint32_t id = start;
    for (std::size_t steps = 0; id != kEndOfChain; ++steps) {
      // No valid chain visits more sectors than the file has, so reaching that count means a loop.
      // This comes before the size test, so the link after the last sector needed must also be in
      // range or the end mark.
      if (steps >= sector_count_ || id >= fat_.size() || id >= sector_count_) return std::nullopt;
      if (size && out.size() >= *size) break;
      out.append(sector(id));
      id = fat_[id];
    }
    if (size) {
      if (out.size() < *size) return std::nullopt;
      // Drops the padding of the last sector: 4200 bytes take nine 512-byte sectors, 4608 bytes,
      // so 408 are cut.
      out.resize(static_cast<std::size_t>(*size));
    }
    return out;
  }

  std::optional<std::string> mini_stream_part(std::uint32_t start, std::uint64_t size) const {
    constexpr std::size_t kMiniSectorSize = 64;
    if (!mini_stream_ || !mini_fat_) return std::nullopt;
    const std::string& mini = *mini_stream_;
    std::string out;
    std::uint32_t id = start;
    const std::size_t mini_count = mini.size() / kMiniSectorSize;
    for (std::size_t steps = 0; out.size() < size; ++steps) {
      // The size ends this walk, so meeting the end mark here means the chain is too short. A size
      // of 0 never enters the loop, whatever the start id.
      if (id == kEndOfChain || steps >= mini_count || id >= mini_count || id >= mini_fat_->size()) {
        return std::nullopt;
      }
      out.append(mini, std::size_t{id} * kMiniSectorSize, kMiniSectorSize);
      id = (*mini_fat_)[id];
    }
    out.resize(static_cast<std::size_t>(size));
    return out;
  }

  bool read_directory() {
    const auto entries = chain(first_directory_, std::nullopt);
    if (!entries) return false;
    for (std::size_t offset = 0; offset + kDirectoryEntrySize <= entries->size();
         offset += kDirectoryEntrySize) {
      ByteReader reader(std::string_view(*entries).substr(offset, kDirectoryEntrySize));
      const std::string_view raw_name = reader.bytes(64);
      const std::size_t name_bytes = std::min<std::size_t>(reader.u16(), 64);
      DirectoryEntry entry;
      entry.type = reader.u8();
      reader.skip(1 + 12 + 16 + 4 + 16);  // colour, siblings and child, class id, state, times
      entry.start = reader.u32();
      // With 512-byte sectors only the low half of the 8-byte size is used, so whatever the upper
      // half holds has no effect.
      entry.size = sector_size_ == 512 ? reader.u32() : reader.u64();
      for (std::size_t idx = 0; idx + 1 < name_bytes; idx += 2) {
        const unsigned unit = static_cast<unsigned char>(raw_name[idx]) |
                              (static_cast<unsigned char>(raw_name[idx + 1]) << 8);
        if (unit == 0) break;
        entry.name.push_back(unit < 0x80 ? ascii_lower(static_cast<char>(unit)) : '?');
      }
      // A broken mini stream or mini FAT does not make open() fail: the optional stays empty,
      // small streams give nothing, and streams in full sectors can still be read.
      if (entry.type == kRootEntry && !mini_stream_) {
        mini_stream_ = chain(entry.start, entry.size);
        if (const auto table = chain(first_mini_fat_, std::nullopt)) {
          ByteReader mini_entries(*table);
          mini_fat_.emplace();
          while (mini_entries.left() >= 4) mini_fat_->push_back(mini_entries.u32());
        }
      }
      directory_.push_back(std::move(entry));
    }
    return true;
  }

  // A view, not a copy: the bytes must outlive this object. stream() returns strings of its own.
  std::string_view file_;
  std::size_t sector_size_ = 512;
  std::size_t sector_count_ = 0;
  std::uint32_t first_directory_ = 0;
  std::uint32_t first_mini_fat_ = kEndOfChain;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<DirectoryEntry> directory_;
  std::optional<std::string> mini_stream_;
  std::optional<std::vector<std::uint32_t>> mini_fat_;
};

// Entry names are stored lowered and compared exactly, so the name sought has to pass through here
// first.
std::string lowered(std::string_view name) {
  std::string out(name);
  for (char& ch : out) ch = ascii_lower(ch);
  return out;
}

}  // namespace

std::optional<std::string> read_compound_stream(std::string_view file, std::string_view name) {
  CompoundFile compound(file);
  if (!compound.open()) return std::nullopt;
  return compound.stream(lowered(name));
}

bool is_compound_file(std::string_view file) { return file.starts_with(kSignature); }

// A true result does not promise that read_compound_stream() succeeds, since the stream's own
// chain is not walked here.
bool has_compound_stream(std::string_view file, std::string_view name) {
  CompoundFile compound(file);
  return compound.open() && compound.has_stream(lowered(name));
}

}  // namespace rend
