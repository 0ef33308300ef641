#pragma once
// The front end's files: embedded at build time (each file one brotli stream, identical files
// sharing one stream), or a folder on disk for development. Both are found by request path with
// the same fallbacks, so that client-side routes are answered with the main page.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct AssetEntry {
  std::string_view key;     // "/index.html", "/manual/index.html": leading "/", forward slashes
  std::string_view brotli;  // the file's bytes as one brotli stream
  std::size_t size;         // the decompressed size
};

struct ServedAsset {
  std::string key;  // the key that answered, after the fallbacks
  std::string body;
  std::string_view mime_type;
};

// Where the files come from: `read` gives the bytes stored under a key, or nothing.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::string> read(std::string_view key) const = 0;
};

// The compiled-in table, sorted by key. A stream that does not decode counts as no entry.
class EmbeddedAssets final : public AssetSource {
 public:
  explicit EmbeddedAssets(std::span<const AssetEntry> sorted_entries) : entries_(sorted_entries) {}
  std::optional<std::string> read(std::string_view key) const override;

 private:
  std::span<const AssetEntry> entries_;
};

// A folder (the front end's build output while developing). Keys never leave the folder.
class FolderAssets final : public AssetSource {
 public:
  explicit FolderAssets(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::string> read(std::string_view key) const override;

 private:
  std::filesystem::path root_;
};

// Serves a request path (no query): drops one trailing "/", percent-decodes, drops the leading
// "/" ("" stands for "index.html"), then tries "/p", "/p.html", "/p/index.html" and
// "/index.html". So "/manual" is served from "/manual/index.html" and "/about" (no page) from
// "/index.html". Nothing only when "/index.html" is missing too.
std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path);

std::string_view mime_type_for(std::string_view key);

// The policy every page is served with: scripts, styles and everything else from the app itself.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'self'; "
    "form-action 'self'; frame-ancestors 'none'";

}  // namespace host
