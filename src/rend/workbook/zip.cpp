// Zip packages for the xlsx and xlsb readers: parts by name, relationships, bounded inflating.
#include "workbook/zip.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>

#include "core/ascii.h"
#include "core/file_io.h"

namespace rend {
namespace {

// Opens a zip archive with libzip from memory or from a file, indexes its entries by normalised
// name and inflates them chunk by chunk into a callback. Both open functions end in open_source();
// find() then gives the index that stream() and read() take. Streams of one package draw on the
// same allowance, inflate_left_, and share the buffer chunk_, so a view holds only during the
// callback, which must not stream from the same package. Relationship targets are resolved into
// names that find() accepts.
constexpr std::uint64_t kInflateBase = std::uint64_t{64} << 20;
// Per byte of archive: a 1 MiB archive may inflate to 64 + 100 = 164 MiB over its reads.
constexpr std::uint64_t kInflateFactor = 100;
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::string_view kRelationshipsDir = "_rels/";
constexpr std::string_view kRelationshipsSuffix = ".rels";
constexpr std::string_view kOfficeDocument = "officeDocument";

// Used for the keys of names_ and for lookups, so that both sides agree: "\XL\Workbook.xml"
// becomes "xl/workbook.xml". All leading slashes go, and a name made of nothing else becomes
// empty.
std::string normalise_part_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    if (ch == '\\') ch = '/';
    out.push_back(ascii_lower(ch));
  }
  const std::size_t first = out.find_first_not_of('/');
  return first == std::string::npos ? std::string() : out.substr(first);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name gives "_rels/.rels",
// the package's own relationships.
std::string relationships_part(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(dir) + std::string(kRelationshipsDir) + std::string(file) +
         std::string(kRelationshipsSuffix);
}

// The callbacks return true throughout, so an incomplete entry is skipped and only broken XML
// fails the parse. Both members borrow from the caller and must outlive the parse.
struct RelationshipsHandler {
  std::vector<Relationship>* out;
  std::string_view source_part;
  bool start(std::string_view name, const XmlAttributes& attrs) {
    if (name != "Relationship") return true;
    const auto mode = xml_attribute(attrs, "TargetMode");
    if (mode && *mode == "External") return true;
    const auto id = xml_attribute(attrs, "Id");
    const auto type = xml_attribute(attrs, "Type");
    const auto target = xml_attribute(attrs, "Target");
    if (!id || !target) return true;
    // Copies are needed because expat's attribute strings last only for this callback. A missing
    // type becomes empty, which relationship_target() cannot match.
    out->push_back(
        {std::string(*id), std::string(type.value_or("")), resolve_target(source_part, *target)});
    return true;
  }
  bool end(std::string_view) { return true; }
  void text(std::string_view) {}
};

}  // namespace

namespace detail {
XML_Parser new_xml_parser() {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return nullptr;
  XML_UseParserAsHandlerArg(parser);
  XML_SetStartDoctypeDeclHandler(
      parser, [](void* arg, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        // XML_FALSE makes the stop final: the running XML_Parse() returns an error, before entity
        // declarations inside the document type are read.
        XML_StopParser(static_cast<XML_Parser>(arg), XML_FALSE);
      });
  return parser;
}
}  // namespace detail

ZipPackage::ZipPackage(WorkbookBytes bytes, zip_t* zip, std::uint64_t archive_size)
    : bytes_(std::move(bytes)),
      zip_(zip),
      inflate_left_(kInflateBase + kInflateFactor * archive_size),
      chunk_(kChunkSize) {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t idx = 0; idx < count; ++idx) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(idx), ZIP_FL_ENC_RAW);
    // emplace() keeps the first entry when two names normalise alike, so "A.xml" at index 0 hides
    // "a.xml" at index 3.
    if (name != nullptr) names_.emplace(normalise_part_name(name), static_cast<std::uint64_t>(idx));
  }
}

// Runs before the members are destroyed, so the bytes libzip reads from are still there.
// zip_discard() closes without writing and releases the source.
ZipPackage::~ZipPackage() { zip_discard(zip_); }

std::unique_ptr<ZipPackage> ZipPackage::open_source(zip_source_t* source, WorkbookBytes bytes,
                                                    std::uint64_t archive_size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (zip == nullptr) {
    // libzip takes the source over only on success; after a failure it is still ours. Freeing it
    // also closes the stream that open_file() put into it.
    zip_source_free(source);
    return nullptr;
  }
  return std::unique_ptr<ZipPackage>(new ZipPackage(std::move(bytes), zip, archive_size));
}

std::unique_ptr<ZipPackage> ZipPackage::open(WorkbookBytes bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with us: libzip neither copies nor frees it, so the package holds
  // `bytes` for as long as the archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return nullptr;
  // Read before the call, since the arguments are evaluated in no fixed order and the move could
  // empty `bytes` first.
  const std::uint64_t size = bytes->size();
  return open_source(source, std::move(bytes), size);
}

std::unique_ptr<ZipPackage> ZipPackage::open_file(const std::filesystem::path& path) {
  Result<OpenedFile> opened = open_regular_file(path);
  if (!opened) return nullptr;
  // The archive is read from the file opened and checked here, never opened again by path.
  std::FILE* stream = ::fdopen(opened->file.get(), "rb");
  if (stream == nullptr) return nullptr;
  opened->file.release();  // the stream owns the descriptor now
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  zip_error_fini(&error);
  if (source == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  return open_source(source, nullptr, opened->size);
}

std::optional<std::uint64_t> ZipPackage::find(std::string_view name) const {
  const auto found = names_.find(normalise_part_name(name));
  if (found == names_.end()) return std::nullopt;
  return found->second;
}

std::uint64_t ZipPackage::declared_size(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return 0;
  return std::min<std::uint64_t>(stat.size, inflate_left_);
}

bool ZipPackage::stream(std::uint64_t index, const std::function<bool(std::string_view)>& consume) {
  // Nearly every part is deflated: those are inflated here, at about three times the speed of
  // the zlib that libzip uses (the sheet of a big workbook inflates to hundreds of megabytes);
  // libzip inflates the rest.
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  zip_stat_t stat;
  zip_stat_init(&stat);
  const bool stated = zip_stat_index(zip_, index, 0, &stat) == 0;
  if (stated && (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > inflate_left_) {
    over_allowance_ = true;
    return false;
  }
  // The faster path checks size and checksum itself, so an entry that lacks either goes through
  // libzip.
  if (stated && (stat.valid & kNeeded) == kNeeded && stat.comp_method == ZIP_CM_DEFLATE &&
      stat.encryption_method == ZIP_EM_NONE) {
    return stream_deflated(index, stat.size, stat.crc, consume);
  }
  zip_file_t* file = zip_fopen_index(zip_, index, 0);
  if (file == nullptr) return false;
  bool ok = true;
  while (ok) {
    const zip_int64_t got = zip_fread(file, chunk_.data(), chunk_.size());
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    const auto size = static_cast<std::uint64_t>(got);
    // Needed despite the check above, because the size may not be stated. It also keeps the
    // unsigned subtraction from wrapping.
    if (size > inflate_left_) {
      over_allowance_ = true;
      ok = false;
      break;
    }
    inflate_left_ -= size;
    ok = consume(std::string_view(chunk_.data(), static_cast<std::size_t>(size)));
  }
  zip_fclose(file);
  return ok;
}

// The callback has already received the bytes when size and checksum are compared at the end, so
// on false the caller must discard what it was given.
bool ZipPackage::stream_deflated(std::uint64_t index, std::uint64_t size, std::uint32_t crc,
                                 const std::function<bool(std::string_view)>& consume) {
  // ZIP_FL_COMPRESSED gives the raw deflate data, for which libzip does not verify the checksum of
  // the inflated bytes.
  zip_file_t* file = zip_fopen_index(zip_, index, ZIP_FL_COMPRESSED);
  if (file == nullptr) return false;
  // On the heap, as the state is large for a stack frame. It holds its own window of earlier
  // output, which is why chunk_ can be overwritten each round.
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of what comes out, as a zip entry holds it
  std::vector<std::uint8_t> input(kChunkSize);
  std::uint64_t inflated = 0;
  bool ok = true;
  bool finished = false;
  while (ok && !finished) {
    if (state->avail_in == 0) {
      const zip_int64_t got = zip_fread(file, input.data(), input.size());
      if (got <= 0) {  // damaged, or the compressed data ends before the deflate stream does
        ok = false;
        break;
      }
      state->next_in = input.data();
      state->avail_in = static_cast<std::uint32_t>(got);
    }
    state->next_out = reinterpret_cast<std::uint8_t*>(chunk_.data());
    state->avail_out = static_cast<std::uint32_t>(chunk_.size());
    const std::uint32_t input_left = state->avail_in;
    if (isal_inflate(state.get()) < 0) {
      ok = false;
      break;
    }
    finished = state->block_state == ISAL_BLOCK_FINISH;
    const std::uint64_t got = chunk_.size() - state->avail_out;
    // Nothing read and nothing written: a stream that goes no further.
    if (!finished && got == 0 && state->avail_in == input_left) {
      ok = false;
      break;
    }
    // The declared size passed in stream(), but an entry may inflate to more than it declares.
    if (got > inflate_left_) {
      over_allowance_ = true;
      ok = false;
      break;
    }
    inflate_left_ -= got;
    inflated += got;
    if (got > 0) ok = consume(std::string_view(chunk_.data(), static_cast<std::size_t>(got)));
  }
  zip_fclose(file);
  // As libzip does: the whole part, of the size and checksum the archive gives.
  return ok && inflated == size && state->crc == crc;
}

bool ZipPackage::read(std::uint64_t index, std::string& out) {
  // On failure `out` keeps what was inflated up to then, so it counts only when the result is
  // true.
  out.clear();
  return stream(index, [&](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
}

// From "xl/worksheets/sheet1.xml", the target "../media/a.png" is joined to
// "xl/worksheets/../media/a.png" and comes out as "xl/media/a.png".
std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::string joined;
  if (!target.empty() && (target.front() == '/' || target.front() == '\\')) {
    joined = std::string(target.substr(1));
  } else {
    const std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) joined = std::string(source_part.substr(0, slash + 1));
    joined += target;
  }
  std::vector<std::string_view> segments;
  std::string_view rest(joined);
  while (!rest.empty()) {
    const std::size_t slash = rest.find_first_of("/\\");
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." at the root is dropped, so the result cannot climb above the package.
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (const std::string_view segment : segments) {
    if (!out.empty()) out.push_back('/');
    out += segment;
  }
  return out;
}

std::optional<std::vector<Relationship>> read_relationships(ZipPackage& package,
                                                            std::string_view part) {
  std::vector<Relationship> relationships;
  const auto index = package.find(relationships_part(part));
  if (!index) return relationships;
  RelationshipsHandler handler{&relationships, part};
  if (!parse_xml_part(package, *index, handler)) return std::nullopt;
  return relationships;
}

std::optional<std::string> relationship_target(const std::vector<Relationship>& relationships,
                                               std::string_view kind) {
  for (const Relationship& relationship : relationships) {
    const std::string_view type = relationship.type;
    // The strict size comparison leaves room for the '/' tested next: "/sharedStrings" matches,
    // "/mysharedStrings" does not. Looking at the end alone accepts the different prefixes of the
    // strict and transitional formats.
    if (type.size() > kind.size() && type.ends_with(kind) &&
        type[type.size() - kind.size() - 1] == '/') {
      return relationship.target;
    }
  }
  return std::nullopt;
}

std::optional<std::string> main_part(ZipPackage& package, std::string_view fallback) {
  const auto relationships = read_relationships(package, "");
  if (relationships) {
    const auto target = relationship_target(*relationships, kOfficeDocument);
    // A target that is not in the archive is passed over for the fallback, and so is a damaged
    // relationships part.
    if (target && package.find(*target)) return target;
  }
  if (package.find(fallback)) return std::string(fallback);
  return std::nullopt;
}

}  // namespace rend
