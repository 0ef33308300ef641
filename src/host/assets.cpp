/*
 * Turns a request path into the bytes of a front end file and its MIME type. serve_asset builds
 * four keys from the path and asks an AssetSource for each in turn; the first that yields a body
 * wins, and mime_type_for picks the type from that key, not from the request. One source searches
 * a sorted table and decompresses what it finds, the other checks a key segment by segment before
 * it touches the disk. Both answer a failed read with nothing, which sends serve_asset on to the
 * next key.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "percent.h"
#include "rend/core/ascii.h"
#include "rend/core/file_io.h"

namespace host {
namespace {

constexpr std::pair<std::string_view, std::string_view> kMimeTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
};

}  // namespace

std::string_view mime_type_for(std::string_view key) {
  // A dot counts only in the last segment: in "/a.b/file" the dot is at 2 and the slash at 4, so
  // there is no extension.
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string extension(key.substr(dot));
  std::ranges::transform(extension, extension.begin(), rend::ascii_lower);
  for (auto [known, type] : kMimeTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> EmbeddedAssets::read(std::string_view key) const {
  // The binary search needs the table sorted by key. On a miss it stops at the next greater key or
  // the end, hence both checks.
  auto entry = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
  if (entry == entries_.end() || entry->key != key) return std::nullopt;
  std::string body(entry->size, '\0');
  std::size_t decoded_size = body.size();
  auto status = BrotliDecoderDecompress(
      entry->brotli.size(), reinterpret_cast<const std::uint8_t*>(entry->brotli.data()),
      &decoded_size, reinterpret_cast<std::uint8_t*>(body.data()));
  // A stream shorter than the declared size would leave zero bytes at the end of the body, so it
  // counts as missing too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) return std::nullopt;
  return body;
}

std::optional<std::string> FolderAssets::read(std::string_view key) const {
  // Every segment must be a plain name: no "..", no ".", no empty segment, no backslash.
  if (key.empty() || key.front() != '/') return std::nullopt;
  std::filesystem::path path = root_;
  std::string_view rest = key.substr(1);
  while (true) {
    auto slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // The empty check refuses "//x" and a trailing slash as well.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\\') != std::string_view::npos || rend::has_nul(segment)) {
      return std::nullopt;
    }
    path /= std::string(segment);
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  // With an error code a missing path gives false instead of an exception.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // A malformed escape names no file: such a path is answered like any unknown route.
  std::string path = percent_decode(request_path).value_or("");
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html",
                                                 "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    if (auto body = source.read(key)) {
      // The type is a view of a literal in kMimeTypes, so it stays valid after the key is gone.
      return ServedAsset{key, std::move(*body), mime_type_for(key)};
    }
  }
  return std::nullopt;
}

}  // namespace host
