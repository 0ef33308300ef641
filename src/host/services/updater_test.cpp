// The updater end to end on 127.0.0.1: a release manifest and a package served by a local
// server, signed with a key pair made for the test by the minisign tool.
#include "updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "../fake_runtime.h"
#include "../minisign.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Binary mode keeps the bytes exact for comparison and signing. A file that cannot be opened reads
// as an empty string, so a missing one shows up as a mismatch in the caller's expectation.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before a following command such as minisign reads it.
void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Standard alphabet with padding. Sodium's length counts a terminating NUL: 3 bytes need 4
// characters plus the NUL, so 5 are allocated and the result is cut back to 4.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Input comes from /dev/null so that a tool that prompts cannot wait for a terminal. The assertion
// leaves only this function on failure; the caller goes on with its next step.
void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
}

constexpr std::string_view kPackage = "#!/bin/sh\necho 'Sorvel 1.0.2'\n";
// A package of 10 KiB for the slow deliveries, and how they deliver it.
const std::string kBigPackage = "#!/bin/sh\necho 'Sorvel 1.0.2'\n" + std::string(10 * 1024, '#');
// The big package is 30 bytes of script and 10240 of padding, 10270 in all. At 512 bytes a piece
// that makes 21 pieces with 20 pauses of 200 ms between them, about 4 s: longer than the 3 s of
// kTestStall, yet some 7 KiB arrive in that time, well above its 1 KiB. Changing one of these
// numbers must keep both relations.
constexpr std::size_t kTrickleBytes = 512;
constexpr auto kTricklePause = std::chrono::milliseconds(200);
// The stall limit of the tests that use it: 1 KiB in 3 s.
constexpr StallLimit kTestStall{3, 1024};
// Differs from kPackage in the version it prints, so the two need separate signatures.
constexpr std::string_view kOldPackage = "#!/bin/sh\necho 'Sorvel 1.0.0'\n";

// What an endpoint offers: the manifest's version, the package it names and that package's
// signature file.
struct Offer {
  // What the manifest claims, which may differ from the version in the signature's trusted
  // comment, as in "replay".
  const char* version;
  // The last part of the download URL. It need not be a file in dir_: "tampered", "trickled" and
  // "stalled" exist only as answers of the server.
  const char* package;
  // A file in dir_ that the server reads when it builds the manifest.
  const char* signature;
};

// The key is the first part of the manifest's path, so "good" is served at
// /good/sorvel/latest.json. "missing" and "stalling" are absent here because they have routes of
// their own.
const std::map<std::string, Offer, std::less<>> kOffers = {
    {"good", {"1.0.2", "package", "prehashed.minisig"}},
    {"legacy", {"1.0.2", "package", "legacy.minisig"}},
    {"tampered", {"1.0.2", "tampered", "prehashed.minisig"}},
    {"other", {"1.0.2", "package", "other.minisig"}},
    {"comment", {"1.0.2", "package", "prehashed.minisig"}},  // its trusted comment edited
    {"unversioned", {"1.0.2", "package", "unversioned.minisig"}},
    {"old", {"1.0.0", "old_package", "old.minisig"}},
    // An older signed release offered again as a newer one.
    {"replay", {"1.0.2", "old_package", "old.minisig"}},
    {"foreign", {"1.0.2", "package", "foreign.minisig"}},
    {"unnamed", {"1.0.2", "package", "unnamed.minisig"}},
    // The package arrives 512 bytes every 200 ms: slow, but steady.
    {"trickled", {"1.0.2", "trickled", "big.minisig"}},
    // The first KiB of the package arrives, then nothing while the connection stays open.
    {"stalled", {"1.0.2", "stalled", "big.minisig"}},
};

// Keys, signatures and a server; shared by the tests (making keys takes a moment).
class UpdaterTest : public ::testing::Test {
 protected:
  // Signs a file in dir_ with a secret key in dir_. The single quotes keep the spaces and tabs of
  // the comment in one shell argument, so the comment itself must not hold a single quote. The
  // flags stand unquoted, to be read as options.
  static void sign(const char* key, const char* file, const char* signature,
                   const std::string& comment, const char* flags = "") {
    run(std::string("minisign -S ") + flags + " -s '" + (dir_ / key).string() + "' -m '" +
        (dir_ / file).string() + "' -x '" + (dir_ / signature).string() + "' -t '" + comment + "'");
  }

  static void SetUpTestSuite() {
    // The process id keeps test programs that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("sorvel-updater-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (const char* name : {"trusted", "other"}) {
      fs::path pub = dir_ / (std::string(name) + ".pub");
      fs::path sec = dir_ / (std::string(name) + ".key");
      // -W makes a key without a password, so that neither this step nor the later signing asks
      // for one; -f replaces a pair that is already there.
      run("minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() + "'");
    }
    write(dir_ / "package", kPackage);
    write(dir_ / "old_package", kOldPackage);
    write(dir_ / "big_package", kBigPackage);
    // Built from the running machine's own platform, so that the signatures name the package the
    // updater under test expects.
    const std::string file = "file:" + package_name(platform_key());
    sign("trusted.key", "package", "prehashed.minisig", file + " version:1.0.2");
    // The tab here, against the space in the other comments, also shows that both separate the
    // fields. -l asks minisign for the older form, which signs the file itself and not its hash.
    sign("trusted.key", "package", "legacy.minisig", file + "\tversion:1.0.2", "-l");
    sign("other.key", "package", "other.minisig", file + " version:1.0.2");
    // The version number is there but without its field name, which must not count as a signed
    // version.
    sign("trusted.key", "package", "unversioned.minisig", file + " 1.0.2");
    sign("trusted.key", "old_package", "old.minisig", file + " version:1.0.0");
    // Another platform's package, signed with the trusted key.
    sign("trusted.key", "package", "foreign.minisig",
         "file:Sorvel_1.0.2_x64-setup.exe version:1.0.2");
    sign("trusted.key", "package", "unnamed.minisig", "version:1.0.2");
    // One signature serves both slow deliveries, since "trickled" and "stalled" send bytes of the
    // same package.
    sign("trusted.key", "big_package", "big.minisig", file + " version:1.0.2");

    // The server tries its routes in the order they are added and takes the first match. The fixed
    // paths therefore come before the patterns that would match them too: /missing and /stalling
    // before the manifest pattern, where kOffers.at would throw for them, and the slow downloads
    // before /download/(\w+), which would answer at once with the small package.
    server_ = new httplib::Server();
    server_->Get(
        "/missing/sorvel/latest.json",
        [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    // The manifest's headers arrive, then nothing.
    server_->Get(
        "/stalling/sorvel/latest.json", [](const httplib::Request&, httplib::Response& response) {
          // A length of 100 is announced but no byte of it is sent, so the client has reason to
          // keep waiting for the body.
          response.set_content_provider(100, "application/json",
                                        [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          hold_open(sink);
                                          // False tells the server that the body cannot be
                                          // completed, which ends the response.
                                          return false;
                                        });
        });
    server_->Get(R"(/(\w+)/sorvel/latest.json)", [](const httplib::Request& request,
                                                    httplib::Response& response) {
      std::string variant = request.matches[1];
      const Offer& offer = kOffers.at(variant);
      Json manifest = {{"version", offer.version},
                       {"notes", "Faster filters"},
                       {"pub_date", "2026-01-31T12:00:00Z"}};
      // Read anew for each request, so the edit below changes a copy and leaves the file intact
      // for the other variants.
      std::string signature_text = read(dir_ / offer.signature);
      if (variant == "comment") {
        auto at = signature_text.find("version:1.0.2");
        // Both texts are 13 characters long, so only the version changes. The package's own
        // signature still fits; what breaks is minisign's second signature, which covers the
        // trusted comment. The expected error shows that this is found before the versions are
        // compared, as 9.9.9 would not match the manifest's 1.0.2 either.
        signature_text.replace(at, 13, "version:9.9.9");
      }
      manifest["platforms"]["linux-x86_64"] = {{"url", base_url_ + "/download/" + offer.package},
                                               {"signature", base64(signature_text)}};
      manifest["platforms"]["linux-aarch64"] = manifest["platforms"]["linux-x86_64"];
      // The same entry is also stored under the running machine's key, so a manifest is usable on
      // a platform other than the two named above.
      manifest["platforms"][platform_key()] = manifest["platforms"]["linux-x86_64"];
      response.set_content(manifest.dump(), "application/json");
    });
    server_->Get("/download/trickled", [](const httplib::Request&, httplib::Response& response) {
      // The server calls the provider again with the new offset until the announced length has
      // been sent.
      response.set_content_provider(kBigPackage.size(), "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // No pause before the first piece: the pauses lie between
                                      // pieces.
                                      if (offset > 0) std::this_thread::sleep_for(kTricklePause);
                                      // The last piece is shorter: after 20 pieces the offset is
                                      // 10240, which leaves min(512, 30) = 30 bytes.
                                      std::size_t bytes =
                                          std::min(kTrickleBytes, kBigPackage.size() - offset);
                                      return sink.write(kBigPackage.data() + offset, bytes);
                                    });
    });
    server_->Get("/download/stalled", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kBigPackage.size(), "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The second call comes with offset 1024 and holds the
                                      // connection open, with 9246 of the announced bytes still to
                                      // come. The download has thus begun properly before it
                                      // stalls.
                                      if (offset == 0) return sink.write(kBigPackage.data(), 1024);
                                      hold_open(sink);
                                      return false;
                                    });
    });
    server_->Get(R"(/download/(\w+))",
                 [](const httplib::Request& request, httplib::Response& response) {
                   // Names other than "old_package" get the current package, "tampered" included.
                   std::string body(request.matches[1] == "old_package" ? kOldPackage : kPackage);
                   // Turns "#!/bin/sh" into "#!Xbin/sh". The length stays the same, so it cannot
                   // give the change away; the signature check has to.
                   if (request.matches[1] == "tampered") body[2] = 'X';
                   response.set_content(body, "application/octet-stream");
                 });
    // Binding comes first because the system picks the port. base_url_ must be complete before the
    // thread starts, since the manifest handler reads it from the server's threads.
    int port = server_->bind_to_any_port("127.0.0.1");
    base_url_ = "http://127.0.0.1:" + std::to_string(port);
    server_thread_ = new std::thread([] { server_->listen_after_bind(); });
  }

  // Keeps a response open without sending anything, until the client goes or the tests end.
  static void hold_open(httplib::DataSink& sink) {
    // At most 400 waits of 50 ms, 20 s in all. That is well beyond the 8 s the stall tests allow,
    // so the client's limit ends the wait and not the server, while a forgotten connection still
    // cannot hang the run.
    for (int idx = 0; idx < 400 && !releasing_ && sink.is_writable(); ++idx) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  static void TearDownTestSuite() {
    // Must come before the stop: handlers waiting in hold_open see the flag within 50 ms and
    // return, so that the server's threads can finish.
    releasing_ = true;
    server_->stop();
    // The listening thread uses server_, so it is joined before either object is deleted. Deleting
    // a thread that is still joinable would end the program.
    server_thread_->join();
    delete server_thread_;
    delete server_;
    fs::remove_all(dir_);
  }

  void SetUp() override {
    // A new name for each test, "sorvel-0", "sorvel-1" and so on, so that one test's install
    // cannot affect what the next one finds.
    executable_ = dir_ / ("sorvel-" + std::to_string(counter_++));
    write(executable_, "old program");
  }

  // Builds an application whose updater looks for `variant` and trusts the public key `key`.
  // "trusted" is the key most packages are signed with; "other" gives a build that trusts a
  // different one.
  testing::TestApp updater_app(const std::string& variant, const std::string& key = "trusted",
                               bool allow_http = true, StallLimit stall = {}) {
    UpdaterSettings settings;
    // The first endpoint answers 404, so a test that finds an update also shows that the updater
    // goes on to the next endpoint.
    settings.endpoints = {base_url_ + "/missing/sorvel/latest.json",
                          base_url_ + "/" + variant + "/sorvel/latest.json"};
    // The whole .pub file in base64, one of the forms the key parser accepts.
    settings.pubkey = base64(read(dir_ / (key + ".pub")));
    // Lies between the two signed releases: 1.0.2 is newer and gets offered, 1.0.0 is older and
    // does not.
    settings.current_version = *SemVer::parse("1.0.1");
    settings.executable = executable_;
    settings.allow_loopback_http = allow_http;
    settings.stall = stall;
    Builder builder;
    builder.plugin(make_updater_service(settings));
    return testing::make_test_app(std::move(builder));
  }

  static testing::Answer check(testing::TestApp& test) {
    return testing::call(*test.app, "plugin:updater|check", Json::object(), test.page);
  }

  static testing::Answer install(testing::TestApp& test, const Json& rid) {
    // 42 stands for the page's callback; expect_download_events looks for the same number on the
    // progress events.
    return testing::call(*test.app, "plugin:updater|download_and_install",
                         {{"rid", rid}, {"onEvent", 42}}, test.page);
  }

  // Checks for an update and gives its rid; null, with a failure, when none is offered.
  static Json found_rid(testing::TestApp& test) {
    auto found = check(test);
    // A check can succeed with null when there is no newer release; that counts as a failure here
    // too.
    bool offered = found.ok && found.value.is_object();
    // An expectation and not an assertion, because gtest's fatal assertions cannot be used in a
    // function that returns a value. The caller goes on with a null rid.
    EXPECT_TRUE(offered) << found.error;
    return offered ? found.value["rid"] : Json();
  }

  // The two-step road: download, then install.
  static testing::Answer download(testing::TestApp& test, const Json& rid) {
    return testing::call(*test.app, "plugin:updater|download", {{"rid", rid}, {"onEvent", 42}},
                         test.page);
  }
  static testing::Answer install_downloaded(testing::TestApp& test, const Json& rid) {
    return testing::call(*test.app, "plugin:updater|install", {{"rid", rid}}, test.page);
  }

  // The page's events: "Started" with the length, "Progress" chunks adding up to it, "Finished".
  static void expect_download_events(const testing::TestApp& test) {
    auto events = test.page->callbacks();
    // One event of each kind is the least a download can give. The check also has to stop here, as
    // front and back need a list that is not empty.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().second,
              (Json{{"event", "Started"}, {"data", {{"contentLength", kPackage.size()}}}}));
    EXPECT_EQ(events.back().second, (Json{{"event", "Finished"}}));
    std::size_t received = 0;
    // Leaves out the first and the last event, which were compared above.
    for (std::size_t idx = 1; idx + 1 < events.size(); ++idx) {
      EXPECT_EQ(events[idx].first, 42u);
      EXPECT_EQ(events[idx].second["event"], "Progress");
      received += events[idx].second["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, kPackage.size());
  }

  void expect_nothing_installed() const {
    EXPECT_EQ(read(executable_), "old program");
    // Looks for leftovers as well as changes: executable_ lies directly in dir_, and a name with
    // ".tmp-" there would be a temporary file that a refused update left behind.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr(".tmp-")));
    }
  }

  static inline fs::path dir_;
  static inline httplib::Server* server_ = nullptr;
  static inline std::thread* server_thread_ = nullptr;
  static inline std::string base_url_;
  // Atomic because the test thread sets it while the server's threads poll it.
  static inline std::atomic<bool> releasing_ = false;
  static inline int counter_ = 0;
  fs::path executable_;
};

TEST_F(UpdaterTest, FindsInstallsAndReportsProgressOfANewerRelease) {
  auto test = updater_app("good");
  auto found = check(test);
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value["version"], "1.0.2");
  EXPECT_EQ(found.value["currentVersion"], "1.0.1");
  EXPECT_EQ(found.value["date"], "2026-01-31T12:00:00Z");
  EXPECT_EQ(found.value["body"], "Faster filters");

  auto installed = install(test, found.value["rid"]);
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read(executable_), kPackage);
  // The old file was written as plain data without execute permission, so the bit found here must
  // have come from the install.
  EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  expect_download_events(test);
}

TEST_F(UpdaterTest, DownloadsFirstAndInstallsOnlyWhenAsked) {
  auto test = updater_app("good");
  Json rid = found_rid(test);
  // The rid is valid but nothing is held for it yet, which gives a different error from an unknown
  // rid.
  EXPECT_EQ(install_downloaded(test, rid).error,
            "The update has not been downloaded yet: download it first");

  auto downloaded = download(test, rid);
  ASSERT_TRUE(downloaded.ok) << downloaded.error;
  EXPECT_TRUE(downloaded.value.is_null());
  expect_download_events(test);
  // A finished download alone must leave the program file as it was.
  EXPECT_EQ(read(executable_), "old program");

  auto installed = install_downloaded(test, rid);
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read(executable_), kPackage);
}

TEST_F(UpdaterTest, ATamperedDownloadIsNotKeptForInstall) {
  auto test = updater_app("tampered");
  Json rid = found_rid(test);
  EXPECT_EQ(download(test, rid).error,
            "The signature of the update does not verify: the file is not the signed one");
  // The same rid still names an update, otherwise the error would be "No such update"; only the
  // bytes were dropped.
  EXPECT_EQ(install_downloaded(test, rid).error,
            "The update has not been downloaded yet: download it first");
  expect_nothing_installed();
}

// A download is given up when it stalls, never for taking long.
TEST_F(UpdaterTest, ASlowSteadyDownloadCompletes) {
  auto test = updater_app("trickled", "trusted", true, kTestStall);
  Json rid = found_rid(test);
  // Taken after the check, so that only the download and install are measured.
  auto started = std::chrono::steady_clock::now();
  auto installed = install(test, rid);
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read(executable_), kBigPackage);
  // Longer than the stall limit, which therefore did not cut it off.
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kTestStall.seconds));
}

TEST_F(UpdaterTest, AStalledDownloadFailsWithinTheStallLimitAndTheUpdateStaysHeld) {
  auto test = updater_app("stalled", "trusted", true, kTestStall);
  Json rid = found_rid(test);
  auto started = std::chrono::steady_clock::now();
  auto downloaded = download(test, rid);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(downloaded.error, "Download from " + base_url_ +
                                  "/download/stalled stalled: less than 1 KiB arrived in 3 s");
  // Not sooner than the limit, which would mean it failed for another reason, and at most 5 s
  // later, which leaves room for a busy machine.
  EXPECT_GE(took, std::chrono::seconds(kTestStall.seconds));
  EXPECT_LT(took, std::chrono::seconds(kTestStall.seconds + 5));
  // Still held: the user may try again.
  EXPECT_EQ(install_downloaded(test, rid).error,
            "The update has not been downloaded yet: download it first");
  expect_nothing_installed();
}

TEST_F(UpdaterTest, AStalledManifestFailsWithinTheStallLimit) {
  auto test = updater_app("stalling", "trusted", true, kTestStall);
  auto started = std::chrono::steady_clock::now();
  // Two endpoints fail here, the first with 404 and the second by stalling; the error reported is
  // that of the second.
  EXPECT_EQ(check(test).error, "Could not fetch a valid release manifest: Download from " +
                                   base_url_ +
                                   "/stalling/sorvel/latest.json stalled: less than 1 KiB "
                                   "arrived in 3 s");
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(kTestStall.seconds + 5));
}

TEST_F(UpdaterTest, AcceptsTheLegacySignatureForm) {
  auto test = updater_app("legacy");
  auto installed = install(test, found_rid(test));
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read(executable_), kPackage);
}

// Packages that must never be installed: refused by the check when the manifest and its signature
// already tell, else by the download.
struct RefusedCase {
  const char* variant;
  const char* key;
  // True when the check itself must fail, with its prefix before `error`; false when the check
  // must offer the update and the download must then fail with `error` alone.
  bool by_check;
  const char* error;
};

// To gtest this is a suite of its own, so the inherited SetUpTestSuite and TearDownTestSuite run
// for it as well, with new keys and a new server.
class UpdaterRefuses : public UpdaterTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UpdaterRefuses, APackageThatDoesNotVerifyAndInstallsNothing) {
  const RefusedCase& param = GetParam();
  auto test = updater_app(param.variant, param.key);
  if (param.by_check) {
    EXPECT_EQ(check(test).error,
              std::string("Could not fetch a valid release manifest: ") + param.error);
  } else {
    // found_rid fails the test if the check already refuses, so a case cannot pass by being
    // refused too early.
    auto installed = install(test, found_rid(test));
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.error, param.error);
  }
  expect_nothing_installed();
}

// Only "tampered" gets past the check, since its manifest and signature agree and just the bytes
// differ. The wrong key is tried from both sides: a good release against a build that trusts
// another key, and a release signed with another key against the usual build. Both must give the
// same error.
INSTANTIATE_TEST_SUITE_P(
    Packages, UpdaterRefuses,
    ::testing::Values(
        RefusedCase{"tampered", "trusted", false,
                    "The signature of the update does not verify: the file is not the signed one"},
        RefusedCase{"good", "other", true,
                    "The update was signed with another key than the one this build trusts"},
        RefusedCase{"other", "trusted", true,
                    "The update was signed with another key than the one this build trusts"},
        RefusedCase{"comment", "trusted", true,
                    "The signature of the update does not verify: its trusted comment was "
                    "changed"},
        RefusedCase{"replay", "trusted", true,
                    "The release manifest offers version 1.0.2, but its package is signed as "
                    "version 1.0.0"},
        RefusedCase{"unversioned", "trusted", true,
                    "The update signature names no version: its trusted comment must hold "
                    "\"version:\" and the release's version"},
        RefusedCase{"foreign", "trusted", true,
                    "The update is signed as the package \"Sorvel_1.0.2_x64-setup.exe\", not as "
                    "this platform's package \"sorvel-linux-x86_64\""},
        RefusedCase{"unnamed", "trusted", true,
                    "The update signature names no package: its trusted comment must hold "
                    "\"file:sorvel-linux-x86_64\""}),
    [](const auto& info) {
      // The variant alone does not tell which key was trusted, so the name joins both, as in
      // "good_other" and "other_trusted".
      return testing::case_name(info.index, std::string(info.param.variant) + "_" + info.param.key);
    });

TEST_F(UpdaterTest, NoUpdateWhenTheSignedReleaseIsNotNewer) {
  auto test = updater_app("old");
  auto found = check(test);
  ASSERT_TRUE(found.ok) << found.error;
  // Manifest and signature agree on 1.0.0, so nothing is wrong with the release: the check
  // succeeds and answers null because 1.0.1 is running.
  EXPECT_TRUE(found.value.is_null());
}

TEST(SignedVersion, IsTheVersionFieldOfTheTrustedComment) {
  struct Case {
    const char* comment;
    const char* version;  // nullptr: refused
  };
  // The field may stand anywhere in the comment, after a space or a tab, but must start a word:
  // "myversion:1.0.2" does not count. Its value must be a full version, so "1.0" is refused, while
  // "2.0.0-rc.1" keeps its suffix.
  for (const Case& c :
       {Case{"file:sorvel version:1.0.2", "1.0.2"},
        Case{"timestamp:1769860800\tfile:sorvel\tversion:2.0.0-rc.1", "2.0.0-rc.1"},
        Case{"version:1.0.2 file:sorvel", "1.0.2"}, Case{"sorvel 1.0.2", nullptr},
        Case{"myversion:1.0.2", nullptr}, Case{"version:1.0", nullptr}, Case{"", nullptr}}) {
    auto version = signed_version(c.comment);
    EXPECT_EQ(version.has_value(), c.version != nullptr) << c.comment;
    if (version && c.version) {
      EXPECT_EQ(version->text(), c.version) << c.comment;
    }
  }
}

TEST(SignedPackage, IsThePackageOfTheTargetPlatform) {
  struct Case {
    const char* comment;
    const char* error;  // nullptr: accepted
  };
  // The name must match as a whole: "sorvel-linux-x86_64.exe" begins with the right name and is
  // still refused. The right name without "file:" counts as no name at all.
  for (const Case& c : {
           Case{"file:sorvel-linux-x86_64 version:1.0.2", nullptr},
           Case{"timestamp:1769860800\tfile:sorvel-linux-x86_64\thashed", nullptr},
           Case{"file:Sorvel_1.0.2_x64-setup.exe version:1.0.2",
                "The update is signed as the package \"Sorvel_1.0.2_x64-setup.exe\", not as this "
                "platform's package \"sorvel-linux-x86_64\""},
           Case{"file:sorvel-linux-aarch64",
                "The update is signed as the package \"sorvel-linux-aarch64\", not as this "
                "platform's package \"sorvel-linux-x86_64\""},
           Case{"file:sorvel-linux-x86_64.exe",
                "The update is signed as the package \"sorvel-linux-x86_64.exe\", not as this "
                "platform's package \"sorvel-linux-x86_64\""},
           Case{"version:1.0.2 sorvel-linux-x86_64",
                "The update signature names no package: its trusted comment must hold "
                "\"file:sorvel-linux-x86_64\""},
       }) {
    // The platform is given outright, so the results do not depend on the machine that runs the
    // test.
    auto checked = check_signed_package(c.comment, "linux-x86_64");
    EXPECT_EQ(checked.has_value(), c.error == nullptr) << c.comment;
    if (!checked && c.error) {
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST_F(UpdaterTest, RefusesPlainHttpOutsideTests) {
  // The endpoints are the same loopback addresses as in the other tests; only the permission for
  // plain http is withdrawn.
  auto test = updater_app("good", "trusted", false);
  auto found = check(test);
  EXPECT_THAT(found.error, HasSubstr("Could not fetch a valid release manifest: Refusing to "
                                     "download over an insecure connection"));
}

TEST_F(UpdaterTest, AnUnknownUpdateIsRefused) {
  auto test = updater_app("good");
  // No check has run in this application, so it has given out no rid; all three commands must
  // refuse the number in the same way.
  EXPECT_EQ(install(test, 77).error, "No such update: check for updates first");
  EXPECT_EQ(download(test, 77).error, "No such update: check for updates first");
  EXPECT_EQ(install_downloaded(test, 77).error, "No such update: check for updates first");
}

TEST(Updater, TheDefaultBuildNamesNoEndpointAndSaysSo) {
  auto context = testing::compiled_context();
  if (!context.config.updater.endpoints.empty()) GTEST_SKIP() << "this build has endpoints";
  Builder builder;
  // Without settings the service reads the context when the command runs, which is the path the
  // real application takes.
  builder.plugin(make_updater_service());
  auto test = testing::make_test_app(std::move(builder));
  auto found = testing::call(*test.app, "plugin:updater|check", Json::object(), test.page);
  EXPECT_EQ(found.error, kUpdaterNotConfigured);
}

TEST(ReleaseManifest, NeedsAVersionAndAPackageForThePlatform) {
  EXPECT_EQ(parse_release_manifest("[]", "linux-x86_64").error(),
            "The release manifest is not a JSON object");
  // The brackets are balanced, 100,000 each way, so the depth alone is the reason to refuse. The
  // answer has to be an ordinary error and not a stack exhausted by recursion.
  EXPECT_EQ(parse_release_manifest("{\"version\":\"1.0.2\",\"notes\":" + std::string(100'000, '[') +
                                       std::string(100'000, ']') + "}",
                                   "linux-x86_64")
                .error(),
            "The release manifest cannot be read: it nests lists and objects more than 256 deep");
  // The package is missing as well; the version is reported first.
  EXPECT_EQ(parse_release_manifest(R"({"version":"x"})", "linux-x86_64").error(),
            "The release manifest has no valid version");
  EXPECT_EQ(parse_release_manifest(R"({"version":"1.0.2","platforms":{}})", "linux-x86_64").error(),
            "The release manifest has no package for linux-x86_64");
  // Without "platforms" the top-level fields are used. The signature "s" is accepted here because
  // reading the manifest does not verify it.
  auto flat = parse_release_manifest(R"({"version":"1.0.2","url":"https://h/p","signature":"s"})",
                                     "linux-x86_64");
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->url, "https://h/p");
}

TEST(MinisignKey, AcceptsTheKeyLineTheFileAndTheFileInBase64) {
  const std::string file =
      "untrusted comment: minisign public key 4D4D4D4D4D4D4D4D\n"
      "RWRNTU1NTU1NTQABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f\n";
  auto from_file = parse_minisign_public_key(file);
  ASSERT_TRUE(from_file.has_value()) << from_file.error();
  // The last of the key's 32 bytes, so a key that was cut short or shifted would show.
  EXPECT_EQ(from_file->key[31], 31);
  EXPECT_TRUE(parse_minisign_public_key(base64(file)).has_value());
  // The key line alone, without the comment line or a line end.
  EXPECT_TRUE(
      parse_minisign_public_key("RWRNTU1NTU1NTQABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f"));
  EXPECT_EQ(parse_minisign_public_key("not a key").error(),
            "The update public key is not a minisign public key");
}

}  // namespace
}  // namespace host
