#pragma once
// The updater service: "plugin:updater|check" reads the release manifest from the configured
// endpoints (in order, the first that answers wins) and offers a newer release;
// "plugin:updater|download" downloads it with progress events and keeps it once it verifies
// against the configured minisign public key; "plugin:updater|install" then replaces the program
// file with it; "plugin:updater|download_and_install" does both in one command. Nothing that does
// not verify is ever kept or installed.
//
// The manifest (latest.json):
//   {"version": "1.0.2", "notes": "…", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<.minisig file, base64>"}}}
// "url" and "signature" may also stand at the top level.
//
// The manifest itself is not signed: the release's version and its target are taken from the
// signature, whose trusted comment holds the fields "version:1.0.2" and "file:" with the package's
// name for its platform, "sorvel-linux-x86_64" (sign with
// `minisign -S -t "file:sorvel-linux-x86_64 version:1.0.2" …`). A manifest whose version is not the
// signed one, or whose package is signed for another platform, is refused, and a package is
// installed only when its signed version is newer than the running program, so that an older
// signed package cannot be offered again as a newer one.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../http_client.h"
#include "../json.h"
#include "../result.h"
#include "../semver.h"
#include "../service.h"

namespace host {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  SemVer current_version;
  std::filesystem::path executable;  // the file install replaces
  bool allow_loopback_http = false;  // tests only: plain http to 127.0.0.1
  StallLimit stall;                  // the default in the application; tests shorten it
};

// Without settings the service takes them from the application context when a command runs.
std::unique_ptr<Service> make_updater_service(std::optional<UpdaterSettings> settings = {});

// Where the updater of the browser-test page server looks and what it replaces: update endpoints
// on 127.0.0.1 over plain http, a key made for the test and a scratch file in place of the
// program file. Set by the page server before the application is built; the application itself
// never sets it. The current version still comes from the application context.
struct UpdaterTestSetup {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::filesystem::path target;
};
void set_updater_test_setup(UpdaterTestSetup setup);

struct ReleaseInfo {
  SemVer version;
  std::string url;
  std::string signature;
  std::string date;
  std::string body;
  Json raw;
};

inline constexpr std::string_view kSignedVersionField = "version:";
inline constexpr std::string_view kSignedFileField = "file:";

// The version a signature's trusted comment vouches for (its field "version:…").
Result<SemVer> signed_version(std::string_view trusted_comment);

// This machine's key in a manifest's "platforms": "linux-" and the machine name ("linux-x86_64").
std::string platform_key();
// The name a platform's package is signed as: "sorvel-linux-x86_64".
std::string package_name(std::string_view platform);
// Whether the trusted comment's field "file:…" names the package of `platform`.
Result<void> check_signed_package(std::string_view trusted_comment, std::string_view platform);

// Reads a manifest for this platform ("linux-" + the machine name).
Result<ReleaseInfo> parse_release_manifest(std::string_view text, std::string_view platform_key);

inline constexpr std::string_view kUpdaterNotConfigured =
    "Updates are not configured in this build: no update endpoint or public key was set when it "
    "was built";

}  // namespace host
