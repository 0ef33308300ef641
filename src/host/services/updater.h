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
// The manifest itself is not signed: the release's version is taken from the signature, whose
// trusted comment holds the field "version:1.0.2" among its white-space separated fields (sign
// with `minisign -S -t "file:sorvel version:1.0.2" …`). A manifest whose version is not the signed
// one is refused, and a package is installed only when its signed version is newer than the
// running program, so that an older signed package cannot be offered again as a newer one.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The version a signature's trusted comment vouches for (its field "version:…").
Result<SemVer> signed_version(std::string_view trusted_comment);

// Reads a manifest for this platform ("linux-" + the machine name).
Result<ReleaseInfo> parse_release_manifest(std::string_view text, std::string_view platform_key);

inline constexpr std::string_view kUpdaterNotConfigured =
    "Updates are not configured in this build: no update endpoint or public key was set when it "
    "was built";

}  // namespace host
