// Finding the front end's files by request path, with the fallbacks that make client-side routes
// work, from the compiled-in table and from a folder.
#include "assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "generated.h"

namespace host {
namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// An in-memory source, so that the path tests depend neither on brotli nor on the disk. A key must
// match exactly; the fallbacks are left to serve_asset.
class MapSource final : public AssetSource {
 public:
  explicit MapSource(Files files) : files_(std::move(files)) {}
  std::optional<std::string> read(std::string_view key) const override {
    auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }

 private:
  // The transparent comparison lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> files_;
};

// Each entry serves one rule: a folder's index page, a page found by adding ".html", an exact
// file, and a name that needs percent-decoding.
const MapSource kSite(Files{{"/index.html", "main"},
                            {"/manual/index.html", "manual"},
                            {"/legal/index.html", "legal"},
                            {"/404.html", "not found"},
                            {"/assets/app.js", "script"},
                            {"/a b.txt", "spaced"}});

struct PathCase {
  const char* request;
  const char* key;
};

class ServeAsset : public ::testing::TestWithParam<PathCase> {};

// Compares the key that answered, not the body, so a case shows which fallback was taken.
TEST_P(ServeAsset, FindsTheFileOrFallsBack) {
  auto served = serve_asset(kSite, GetParam().request);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, GetParam().key);
}

// "/404" misses as an exact key and is found as "/404.html"; "/assets/missing.js" misses three
// times and ends at the main page. An escaped slash acts as a separator, since decoding comes
// before the keys are built. The cases are named by index because test names cannot contain
// slashes.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServeAsset,
    ::testing::Values(
        PathCase{"index.html", "/index.html"}, PathCase{"/index.html", "/index.html"},
        PathCase{"/", "/index.html"}, PathCase{"", "/index.html"},
        PathCase{"/manual", "/manual/index.html"}, PathCase{"/manual/", "/manual/index.html"},
        PathCase{"/legal", "/legal/index.html"}, PathCase{"/404", "/404.html"},
        PathCase{"/about", "/index.html"}, PathCase{"/assets/app.js", "/assets/app.js"},
        PathCase{"/assets/missing.js", "/index.html"}, PathCase{"/a%20b.txt", "/a b.txt"},
        PathCase{"/manual%2Findex.html", "/manual/index.html"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ServeAsset, NothingWhenEvenTheMainPageIsMissing) {
  MapSource empty(Files{{"/other.html", "x"}});
  EXPECT_FALSE(serve_asset(empty, "/about").has_value());
}

// "/" gets its type from "/index.html", the key that answered. The last two lines check that the
// extension's case is ignored and that a dot in a folder name is no extension.
TEST(ServeAsset, TypesFollowTheExtension) {
  EXPECT_EQ(serve_asset(kSite, "/")->mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(serve_asset(kSite, "/assets/app.js")->mime_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/fonts/x.WOFF2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/a.b/file"), "application/octet-stream");
}

// Makes a brotli stream for the table tests. The size goes in as the buffer's capacity and comes
// out as the stream's length, so the string is cut to it afterwards.
std::string compress(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, DecompressesAndTreatsBrokenStreamsAsMissing) {
  const std::string main_page = compress("<html>main</html>");
  const std::string broken = "\x01\x02\x03 not brotli";
  // The entries must be in key order for the binary search. 17 is the length of the main page's
  // text: 6 + 4 + 7.
  const AssetEntry entries[] = {{"/broken.html", broken, 40}, {"/index.html", main_page, 17}};
  EmbeddedAssets assets(entries);
  EXPECT_EQ(assets.read("/index.html"), "<html>main</html>");
  // "/broken.html" is found but does not decode, so the search goes on to "/index.html" as if the
  // entry were absent.
  auto served = serve_asset(assets, "/broken");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/index.html");
}

TEST(EmbeddedAssets, TheCompiledInFrontEndServesItsMainPage) {
  EmbeddedAssets assets(generated::embedded_assets());
  auto served = serve_asset(assets, "/");
  ASSERT_TRUE(served.has_value());
  EXPECT_NE(served->body.find("<html"), std::string::npos);
  // Identical files share one stream, and every key decodes.
  for (const AssetEntry& entry : generated::embedded_assets()) {
    EXPECT_TRUE(assets.read(entry.key).has_value()) << entry.key;
  }
}

// The secret lies beside the served folder, one ".." away from it.
TEST(FolderAssets, ServesFilesAndNeverLeavesTheFolder) {
  auto root = std::filesystem::temp_directory_path() / "sorvel-folder-assets";
  std::filesystem::create_directories(root / "site" / "manual");
  std::ofstream(root / "site" / "index.html") << "main";
  std::ofstream(root / "site" / "manual" / "index.html") << "manual";
  std::ofstream(root / "secret.txt") << "secret";
  FolderAssets assets(root / "site");
  EXPECT_EQ(serve_asset(assets, "/manual")->body, "manual");
  // read is called directly here, because serve_asset would hide the refusal behind the main page.
  EXPECT_EQ(assets.read("/../secret.txt"), std::nullopt);
  // The escaped dots become ".." before read sees them, so three keys are refused and
  // "/index.html" answers.
  EXPECT_EQ(serve_asset(assets, "/%2e%2e/secret.txt")->key, "/index.html");
  // Refused even though the path would end inside the folder: segments are judged one by one, not
  // after resolving.
  EXPECT_EQ(assets.read("/manual/../index.html"), std::nullopt);
  EXPECT_EQ(assets.read("//index.html"), std::nullopt);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace host
