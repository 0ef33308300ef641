// Paths and files: the extension rule.
#include "core/file_io.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace rend {
namespace {

std::string lower_extension(std::string_view extension) {
  bool ascii = true;
  for (const char c : extension) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string lowered;
  if (ascii) {
    for (char c : extension) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return lowered;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(extension.data(), static_cast<int32_t>(extension.size())));
  // Invalid UTF-8 decodes with U+FFFD: such an extension counts as empty.
  if (unicode.indexOf(static_cast<UChar>(0xFFFD)) >= 0 || U_FAILURE(status)) return {};
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(lowered);
  return lowered;
}

}  // namespace

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower_extension(std::string_view(name).substr(dot + 1));
}

}  // namespace rend
