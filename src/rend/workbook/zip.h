#pragma once
// The package layer of the xlsx and xlsb readers: a zip archive held in memory, its parts by
// name, the relationships between parts, and a streaming XML parse of one part.
#include <expat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/reader.h"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace rend {

class ZipPackage {
 public:
  // Nothing when the bytes are not a zip archive.
  static std::unique_ptr<ZipPackage> open(WorkbookBytes bytes);
  // The archive in this file, read from the file as its parts are read: never the whole file
  // at once. Nothing when the file cannot be read or is not a zip archive.
  static std::unique_ptr<ZipPackage> open_file(const std::filesystem::path& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The part of this name, compared without letter case, '\' read as '/', a leading '/' ignored.
  std::optional<std::uint64_t> find(std::string_view name) const;
  // Streams the part's bytes to `consume` in chunks. False when the part cannot be inflated
  // completely (damaged, encrypted), when `consume` returns false, or when the package has
  // inflated more than its allowance (a zip bomb): 64 MiB plus 100 times the archive's size over
  // all the parts read. A part that declares more than the allowance left is refused before any
  // of it is inflated (its inflated size must match the declared one to be read at all).
  bool stream(std::uint64_t index, const std::function<bool(std::string_view)>& consume);
  // How many bytes the part inflates to, as the archive declares it (a damaged or hostile archive
  // may declare anything: only a hint, never more than the allowance left).
  std::uint64_t declared_size(std::uint64_t index) const;
  // The whole part into `out`, under the same allowance.
  bool read(std::uint64_t index, std::string& out);
  // What is left of the allowance; a reader that gives up on a part and reads it again puts back
  // what it had before, so that the second reading is not charged twice.
  std::uint64_t inflate_left() const { return inflate_left_; }
  void restore_inflate_left(std::uint64_t left) { inflate_left_ = left; }
  // True once a part was refused for the allowance: the workbook is too large, not damaged.
  bool over_allowance() const { return over_allowance_; }

 private:
  ZipPackage(WorkbookBytes bytes, zip_t* zip, std::uint64_t archive_size);
  // stream() for a deflated, unencrypted part of this size and checksum.
  bool stream_deflated(std::uint64_t index, std::uint64_t size, std::uint32_t crc,
                       const std::function<bool(std::string_view)>& consume);
  // Takes `source` in every case. `bytes` is what the source reads, if it reads memory.
  static std::unique_ptr<ZipPackage> open_source(zip_source_t* source, WorkbookBytes bytes,
                                                 std::uint64_t archive_size);
  WorkbookBytes bytes_;
  zip_t* zip_;
  std::unordered_map<std::string, std::uint64_t> names_;
  std::uint64_t inflate_left_;
  bool over_allowance_ = false;
  std::vector<char> chunk_;
};

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // the part name, resolved against the part that holds the relationship
};

// The relationships of `part` (read from its "_rels/<name>.rels"; "" for the package's own). An
// empty list when there are none; nothing when the relationships part is damaged.
std::optional<std::vector<Relationship>> read_relationships(ZipPackage& package,
                                                            std::string_view part);
// The target of the first relationship whose type ends in "/" + `kind` ("/sharedStrings").
std::optional<std::string> relationship_target(const std::vector<Relationship>& relationships,
                                               std::string_view kind);
// "worksheets/sheet1.xml" from "xl/workbook.xml" gives "xl/worksheets/sheet1.xml"; a target that
// starts with "/" is taken from the package root; "." and ".." segments are resolved.
std::string resolve_target(std::string_view source_part, std::string_view target);
// The package's main part (the officeDocument relationship), else `fallback`; nothing when that
// part does not exist.
std::optional<std::string> main_part(ZipPackage& package, std::string_view fallback);

// An element or attribute name without its namespace prefix ("x:c" gives "c").
inline std::string_view local_name(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

struct XmlAttribute {
  std::string_view name;  // with its prefix
  std::string_view value;
};

// The attributes of a start tag as either reader gives them: expat's null-terminated array of
// name and value pointers, or the scanner's list.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** expat) : expat_(expat) {}
  explicit XmlAttributes(std::span<const XmlAttribute> list) : list_(list) {}

  // visit(name, value) for each attribute, in document order; the name with its prefix.
  template <typename Visit>
  void each(Visit visit) const {
    if (expat_ != nullptr) {
      for (const char** attr = expat_; attr[0] != nullptr; attr += 2) {
        visit(std::string_view(attr[0]), std::string_view(attr[1]));
      }
      return;
    }
    for (const XmlAttribute& attr : list_) visit(attr.name, attr.value);
  }

 private:
  const char** expat_ = nullptr;
  std::span<const XmlAttribute> list_;
};

// The value of the first attribute with this local name, or nothing.
inline std::optional<std::string_view> xml_attribute(const XmlAttributes& attrs,
                                                     std::string_view name) {
  std::optional<std::string_view> found;
  attrs.each([&](std::string_view attr_name, std::string_view value) {
    if (!found && local_name(attr_name) == name) found = value;
  });
  return found;
}

namespace detail {
// A parser whose handlers get the parser itself as their first argument, with document type
// declarations refused.
XML_Parser new_xml_parser();
}  // namespace detail

// Expat over a document given in chunks. The handler has
//   bool start(std::string_view local_name, const XmlAttributes& attrs);
//   bool end(std::string_view local_name);
//   void text(std::string_view data);
// and stops the parse (making it fail) by returning false. A package part never has a document
// type declaration; refusing them rules out entity expansion.
template <typename Handler>
class ExpatParser {
 public:
  explicit ExpatParser(Handler& handler) : parser_(detail::new_xml_parser(), XML_ParserFree) {
    XML_Parser parser = parser_.get();
    if (parser == nullptr) return;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(
        parser,
        [](void* arg, const XML_Char* name, const XML_Char** attrs) {
          auto parser = static_cast<XML_Parser>(arg);
          if (!static_cast<Handler*>(XML_GetUserData(parser))
                   ->start(local_name(name), XmlAttributes(attrs))) {
            XML_StopParser(parser, XML_FALSE);
          }
        },
        [](void* arg, const XML_Char* name) {
          auto parser = static_cast<XML_Parser>(arg);
          if (!static_cast<Handler*>(XML_GetUserData(parser))->end(local_name(name))) {
            XML_StopParser(parser, XML_FALSE);
          }
        });
    XML_SetCharacterDataHandler(parser, [](void* arg, const XML_Char* text, int length) {
      auto parser = static_cast<XML_Parser>(arg);
      static_cast<Handler*>(XML_GetUserData(parser))
          ->text(std::string_view(text, static_cast<std::size_t>(length)));
    });
  }
  // The next chunk; false once the document is broken or the handler stopped the parse.
  bool feed(std::string_view chunk) {
    return parser_ != nullptr &&
           XML_Parse(parser_.get(), chunk.data(), static_cast<int>(chunk.size()), XML_FALSE) ==
               XML_STATUS_OK;
  }
  // After the last chunk: true when the document was complete and well formed.
  bool finish() {
    return parser_ != nullptr && XML_Parse(parser_.get(), nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  }

 private:
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser_;
};

// Parses one XML part with expat, streaming (the handler as for ExpatParser).
template <typename Handler>
bool parse_xml_part(ZipPackage& package, std::uint64_t index, Handler& handler) {
  ExpatParser<Handler> parser(handler);
  const bool streamed =
      package.stream(index, [&](std::string_view chunk) { return parser.feed(chunk); });
  return streamed && parser.finish();
}

}  // namespace rend
