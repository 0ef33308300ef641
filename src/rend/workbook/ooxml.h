#pragma once
// What the xlsx and xlsb readers share: the shared-string table, the cell styles that make a
// number a date, and finding the parts a workbook relates to.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_budget.h"
#include "workbook/zip.h"

namespace rend {

// The workbook's shared strings, in order. Cells refer to them by index; the cells of a loaded
// table point into this storage (SheetCells::keep).
class SharedStrings {
 public:
  // The least an item takes in its part: "<si/>", or an xlsb item record with an empty text.
  static constexpr std::size_t kLeastItemBytes = 5;

  // The count of strings the part declares, before any is read: false (over_budget()) when that
  // many strings would take more than the memory budget, room made for them otherwise. A count
  // the part's `part_bytes` cannot hold is not believed.
  bool expect(std::uint64_t declared, std::uint64_t part_bytes) {
    if (declared > part_bytes / kLeastItemBytes) return true;
    const std::size_t count = static_cast<std::size_t>(declared);
    if (saturating_product(count, sizeof(std::string_view)) > memory_budget()) {
      over_budget_ = true;
      return false;
    }
    items_.reserve(count);
    return true;
  }
  // False, adding nothing, once the strings would take more than the memory budget (a small
  // archive can inflate to hundreds of millions of strings). Growing the list holds the old and
  // the new array at once: that is checked before it happens.
  bool add(std::string_view text) {
    if (items_.size() == items_.capacity()) {
      const std::size_t wanted = std::max<std::size_t>(items_.capacity() * 2, 1024);
      const std::size_t growing =
          arena_.bytes() + (items_.capacity() + wanted) * sizeof(std::string_view) + text.size();
      if (growing > memory_budget()) {
        over_budget_ = true;
        return false;
      }
      items_.reserve(wanted);
    }
    const std::size_t bytes = memory_bytes() + text.size();
    if (bytes > memory_budget()) {
      over_budget_ = true;
      return false;
    }
    items_.push_back(arena_.add(text));
    return true;
  }
  // Adds the strings of `later` after these, in order; false as soon as one does not fit.
  bool add_all(const SharedStrings& later) {
    for (const std::string_view text : later.items_) {
      if (!add(text)) return false;
    }
    return true;
  }
  std::size_t size() const { return items_.size(); }
  std::string_view operator[](std::size_t idx) const { return items_[idx]; }
  std::size_t memory_bytes() const {
    return arena_.bytes() + items_.capacity() * sizeof(std::string_view);
  }
  bool over_budget() const { return over_budget_; }

 private:
  StringArena arena_;
  std::vector<std::string_view> items_;
  bool over_budget_ = false;
};

// Decodes the "_xHHHH_" escapes of Office Open XML strings in place: "a_x000D_b" holds a
// carriage return; "_x005F_" is an underscore, so "_x005F_x000D_" stays the text "_x000D_".
void unescape_ooxml_text(std::string& text);

// The part of the sheet with this relationship id, or "" when there is none.
std::string sheet_part_for(const std::vector<Relationship>& relationships, std::string_view id);
// The part of the given relationship kind ("sharedStrings", "styles"), else `fallback_file` next
// to the workbook part.
std::string related_part(const std::vector<Relationship>& relationships, std::string_view kind,
                         std::string_view workbook_part, std::string_view fallback_file);

// Sheets and shared strings read in pieces on every core (pieces.h): the state of one piece read
// on its own (`make(slot)`, with the `handler` that reads it) and how it joins the whole part's
// (`merge(piece, read_through)`, false when it cannot).

// A sheet's piece has cells of its own. Its texts go into the arena of the thread that reads it
// (`slot`), so that a piece's texts take no block of their own; the shared strings count against
// the memory budget as they do for the whole sheet. The handler starts inside the sheet data.
template <typename SheetHandler>
class SheetPieces {
 public:
  struct Piece {
    std::unique_ptr<SheetCells> cells;
    SheetHandler handler;
  };
  // `part_bytes`: about how large the sheet's part is, to make room for the rows to come.
  SheetPieces(SheetHandler& whole, std::uint64_t part_bytes, unsigned threads)
      : whole_(whole), part_bytes_(part_bytes), arenas_(threads) {}
  Piece make(unsigned slot) {
    if (!arenas_[slot]) arenas_[slot] = std::make_shared<StringArena>();
    auto cells = std::make_unique<SheetCells>(whole_.cells.date_system(), arenas_[slot]);
    cells->charge(whole_.cells.charged());
    SheetHandler handler{*cells, whole_.strings, whole_.date_styles, true};
    return Piece{std::move(cells), std::move(handler)};
  }
  bool merge(Piece&& piece, std::uint64_t read_through) {
    if (!whole_.cells.append(std::move(*piece.cells))) return false;
    whole_.cells.expect_growth(read_through, part_bytes_);
    return true;
  }

 private:
  SheetHandler& whole_;
  std::uint64_t part_bytes_;
  std::vector<std::shared_ptr<StringArena>> arenas_;
};

// A piece of the shared strings holds its own; they follow the strings before.
template <typename StringsHandler>
class StringsPieces {
 public:
  struct Piece {
    std::unique_ptr<SharedStrings> strings;
    StringsHandler handler;
  };
  explicit StringsPieces(StringsHandler& whole) : whole_(whole) {}
  static Piece make(unsigned) {
    auto strings = std::make_unique<SharedStrings>();
    StringsHandler handler{strings.get()};
    return Piece{std::move(strings), std::move(handler)};
  }
  bool merge(Piece&& piece, std::uint64_t) { return whole_.out->add_all(*piece.strings); }

 private:
  StringsHandler& whole_;
};

// A package workbook (xlsx or xlsb): the parts found when it is opened, with the shared strings
// and cell styles loaded on first use. `Format` supplies, for its kind of part:
//   static bool parse(ZipPackage&, std::uint64_t part_index, Handler&);
//   the handlers WorkbookHandler (names, relationship_ids, date1904), StringsHandler
//   {SharedStrings*}, StylesHandler (xf_formats, custom_formats) and SheetHandler {SheetCells&,
//   const SharedStrings&, const std::vector<bool>& date_styles};
//   the part names kWorkbookFallback, kStringsFile and kStylesFile;
//   static std::optional<std::uint64_t> declared_strings(std::string_view head): the count of
//   strings the shared-strings part declares in its first bytes, if it does.
template <typename Format>
class PackageWorkbook {
 public:
  static std::optional<WorkbookReader> open(std::unique_ptr<ZipPackage> package) {
    if (!package) return std::nullopt;
    auto book = std::make_shared<PackageWorkbook>();
    book->package_ = std::move(package);
    const auto workbook_part = main_part(*book->package_, Format::kWorkbookFallback);
    if (!workbook_part) return std::nullopt;
    typename Format::WorkbookHandler workbook;
    if (!Format::parse(*book->package_, *book->package_->find(*workbook_part), workbook)) {
      return std::nullopt;
    }
    const auto relationships = read_relationships(*book->package_, *workbook_part);
    if (!relationships) return std::nullopt;

    WorkbookReader reader;
    reader.date_system = workbook.date1904 ? DateSystem::k1904 : DateSystem::k1900;
    reader.sheet_names = std::move(workbook.names);
    for (const std::string& id : workbook.relationship_ids) {
      book->sheet_parts_.push_back(sheet_part_for(*relationships, id));
    }
    book->strings_part_ =
        related_part(*relationships, "sharedStrings", *workbook_part, Format::kStringsFile);
    book->styles_part_ =
        related_part(*relationships, "styles", *workbook_part, Format::kStylesFile);
    reader.read_sheet = [book](std::size_t sheet_idx, SheetCells& cells) {
      return book->read_sheet(sheet_idx, cells);
    };
    return reader;
  }

 private:
  bool load_strings_and_styles() {
    if (loaded_) return true;
    strings_ = std::make_shared<SharedStrings>();
    if (const auto index = package_->find(strings_part_)) {
      if (!expect_strings(*index)) return false;
      typename Format::StringsHandler handler{strings_.get()};
      if (!Format::parse(*package_, *index, handler)) return false;
    }
    if (const auto index = package_->find(styles_part_)) {
      typename Format::StylesHandler handler;
      if (!Format::parse(*package_, *index, handler)) return false;
      date_styles_ = date_styles_from_formats(handler.xf_formats, handler.custom_formats);
    }
    loaded_ = true;
    return true;
  }

  // The strings' declared count, from the first bytes of their part, weighed before they are
  // read: a small archive declaring hundreds of millions of strings is refused at once.
  bool expect_strings(std::uint64_t index) {
    constexpr std::size_t kHeadBytes = 4096;
    const std::uint64_t inflate_left = package_->inflate_left();
    std::string head;
    package_->stream(index, [&](std::string_view chunk) {
      head.append(chunk.substr(0, kHeadBytes - head.size()));
      return head.size() < kHeadBytes;
    });
    package_->restore_inflate_left(inflate_left);
    if (package_->over_allowance()) return false;
    const auto declared = Format::declared_strings(head);
    return !declared || strings_->expect(*declared, package_->declared_size(index));
  }

  bool read_sheet(std::size_t sheet_idx, SheetCells& cells) {
    if (sheet_idx >= sheet_parts_.size() || sheet_parts_[sheet_idx].empty()) return false;
    const auto index = package_->find(sheet_parts_[sheet_idx]);
    if (!index) return false;
    if (!load_strings_and_styles()) {
      if (strings_->over_budget() || package_->over_allowance()) cells.exceed_budget();
      return false;
    }
    cells.keep(strings_);
    cells.charge(strings_->memory_bytes());
    typename Format::SheetHandler handler{cells, *strings_, date_styles_};
    if (Format::parse(*package_, *index, handler)) return true;
    if (package_->over_allowance()) cells.exceed_budget();
    return false;
  }

  std::unique_ptr<ZipPackage> package_;
  std::vector<std::string> sheet_parts_;  // "" when a sheet's part is unknown
  std::string strings_part_;
  std::string styles_part_;
  bool loaded_ = false;
  std::shared_ptr<SharedStrings> strings_;
  std::vector<bool> date_styles_;
};

}  // namespace rend
