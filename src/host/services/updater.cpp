/*
 * Answers the page's update commands: it looks for a newer release at the configured endpoints,
 * downloads its package, verifies it and replaces the program file. A check stores the release it
 * offers under a new rid, and the other commands name that rid; install needs an earlier download,
 * while download_and_install does both in one go. Settings and arguments are checked on the
 * calling thread, then a detached thread does the slow work and answers the invoke. The
 * signature's trusted comment ties version and package name together and is checked on the
 * manifest, on the downloaded bytes and on the bytes written to disk.
 */
#include "updater.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "../app.h"
#include "../atomic_file.h"
#include "../http_client.h"
#include "../minisign.h"

namespace host {
namespace {

// 1 << 20 is 1,048,576 bytes, or 1 MiB. The limit is set for manifest requests only; the package
// download does not use it.
constexpr std::size_t kMaxManifestBytes = 1u << 20;

// A missing field and one of another type both give an empty string, so callers test for empty
// instead of handling two kinds of failure.
std::string text_field(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// On a 64-bit PC this gives "linux-x86_64". The same text selects the entry under "platforms" in
// the manifest and ends the expected package name, so both must be published in this form.
std::string platform_key() {
  utsname name{};
  return std::string("linux-") + (::uname(&name) == 0 ? name.machine : "unknown");
}

namespace {

// The value of the first white-space separated field of `trusted_comment` that starts with
// `name` ("version:" in "file:sorvel version:1.0.2" gives "1.0.2").
std::optional<std::string_view> signed_field(std::string_view trusted_comment,
                                             std::string_view name) {
  // Each pass cuts one field off the front, so the loop ends. For "version:" in "file:sorvel
  // version:1.0.2", the first pass drops "file:sorvel" and the second returns "1.0.2".
  while (!trusted_comment.empty()) {
    auto start = trusted_comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    trusted_comment.remove_prefix(start);
    // In the last field no blank is found, and substr with npos takes all that is left.
    std::string_view field = trusted_comment.substr(0, trusted_comment.find_first_of(" \t"));
    trusted_comment.remove_prefix(field.size());
    // The first match wins and later fields of the same name are not looked at. A bare "version:"
    // gives an empty value, not nullopt. The result points into the caller's text, which must
    // outlive it.
    if (field.starts_with(name)) return field.substr(name.size());
  }
  return std::nullopt;
}

}  // namespace

Result<SemVer> signed_version(std::string_view trusted_comment) {
  auto field = signed_field(trusted_comment, kSignedVersionField);
  if (!field) {
    return fail("The update signature names no version: its trusted comment must hold \"" +
                std::string(kSignedVersionField) + "\" and the release's version");
  }
  auto version = SemVer::parse(*field);
  if (!version) return fail("The update signature names an invalid version: " + version.error());
  return version;
}

std::string package_name(std::string_view platform) { return "sorvel-" + std::string(platform); }

// The names must match in full: on x86_64 only "sorvel-linux-x86_64" passes, and a longer or
// shorter name is refused.
Result<void> check_signed_package(std::string_view trusted_comment, std::string_view platform) {
  const std::string expected = package_name(platform);
  auto field = signed_field(trusted_comment, kSignedFileField);
  if (!field) {
    return fail("The update signature names no package: its trusted comment must hold \"" +
                std::string(kSignedFileField) + expected + "\"");
  }
  if (*field != expected) {
    return fail("The update is signed as the package \"" + std::string(*field) +
                "\", not as this platform's package \"" + expected + "\"");
  }
  return {};
}

// Reads two layouts: "url" and "signature" at the top level, or under "platforms" in an entry for
// each platform. It checks only the form; signed_release checks the signature.
Result<ReleaseInfo> parse_release_manifest(std::string_view text, std::string_view platform) {
  auto parsed = parse_json(text);
  if (!parsed) return fail("The release manifest cannot be read: " + parsed.error());
  if (!parsed->is_object()) return fail("The release manifest is not a JSON object");
  Json manifest = std::move(*parsed);
  auto version = SemVer::parse(text_field(manifest, "version"));
  if (!version) return fail("The release manifest has no valid version");
  // The manifest is copied into the release and not moved, because `target` still reads from the
  // local one below.
  ReleaseInfo release{
      *version, {}, {}, text_field(manifest, "pub_date"), text_field(manifest, "notes"), manifest};
  const Json* target = &manifest;
  // Once "platforms" is present, only its entry counts: a top-level url is not used as a fallback
  // for a platform that is not listed.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    // A "platforms" that is not an object takes the same path as a missing entry and gives the
    // same error.
    auto entry = platforms->is_object() ? platforms->find(std::string(platform)) : platforms->end();
    if (entry == platforms->end() || !entry->is_object()) {
      return fail("The release manifest has no package for " + std::string(platform));
    }
    target = &*entry;
  }
  release.url = text_field(*target, "url");
  release.signature = text_field(*target, "signature");
  if (release.url.empty() || release.signature.empty()) {
    return fail("The release manifest names no package url and signature");
  }
  return release;
}

namespace {

constexpr std::string_view kUnknownUpdate = "No such update: check for updates first";
constexpr std::string_view kNotDownloaded =
    "The update has not been downloaded yet: download it first";

// A release offered by a check, and its package once downloaded and verified.
struct HeldUpdate {
  ReleaseInfo release;
  // Null from the check until a download has verified the bytes; install refuses the update while
  // it is null.
  std::shared_ptr<const std::string> package;  // shared, never copied: it is the whole program
};

// What the service's background work shares with it: a download or a check may still run when
// the service is gone, so it holds this and never the service.
struct UpdaterShared {
  // Guards both `updates` and `next_rid`, which the background threads and the command handlers
  // use at the same time.
  std::mutex mutex;
  std::map<std::uint64_t, HeldUpdate> updates;
  std::uint64_t next_rid = 1;

  // Gives back a copy, so the caller can work for a long time without the lock. Copying is cheap
  // for the package, as only its pointer is copied.
  std::optional<HeldUpdate> find(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    auto found = updates.find(rid);
    if (found == updates.end()) return std::nullopt;
    return found->second;
  }
};

// The release as its signature vouches for it, the manifest alone being unsigned: the signed
// version is the offered one, and the signed package is this platform's (another platform's
// package, signed with the same key, must not be installed here).
Result<void> check_signed_release(std::string_view trusted_comment, const ReleaseInfo& release) {
  auto vouched = signed_version(trusted_comment);
  if (!vouched) return fail(vouched.error());
  // Without this comparison, a manifest could announce 1.0.3 and deliver the correctly signed
  // package of 1.0.2.
  if (*vouched != release.version) {
    return fail("The release manifest offers version " + release.version.text() +
                ", but its package is signed as version " + vouched->text());
  }
  return check_signed_package(trusted_comment, platform_key());
}

// A manifest's release for this platform, whose version its signature vouches for.
Result<ReleaseInfo> signed_release(std::string_view manifest, const MinisignPublicKey& key) {
  auto release = parse_release_manifest(manifest, platform_key());
  if (!release) return release;
  // The package is not downloaded yet, so only the signature's trusted comment can be checked
  // here. A wrong version or platform is thus refused before the large download; verify_package
  // checks the bytes later.
  auto comment = verified_trusted_comment(release->signature, key);
  if (!comment) return fail(comment.error());
  if (auto bound = check_signed_release(*comment, *release); !bound) return fail(bound.error());
  return release;
}

// The first endpoint that gives a valid manifest whose version its signature vouches for; the
// last failure when none does.
Result<std::optional<ReleaseInfo>> fetch_release(const UpdaterSettings& settings,
                                                 const MinisignPublicKey& key) {
  // This text is reported only when the list is empty, since each endpoint that fails overwrites
  // it.
  std::string last_error = "no endpoint";
  for (const std::string& endpoint : settings.endpoints) {
    HttpGetOptions options;
    options.allow_loopback_http = settings.allow_loopback_http;
    options.max_bytes = kMaxManifestBytes;
    options.stall = settings.stall;
    auto response = http_get(endpoint, options);
    if (!response) {
      last_error = response.error();
      continue;
    }
    // 204 means there is no update. It is a valid answer and ends the search, so later endpoints
    // are not asked.
    if (response->status == 204) return std::optional<ReleaseInfo>();
    if (response->status < 200 || response->status >= 300) {
      last_error = endpoint + " answered HTTP " + std::to_string(response->status);
      continue;
    }
    auto release = signed_release(response->body, key);
    if (!release) {
      last_error = release.error();
      continue;
    }
    return std::optional<ReleaseInfo>(std::move(*release));
  }
  return fail("Could not fetch a valid release manifest: " + last_error);
}

// Whether `package` is the release's signed package, and newer than the running program.
Result<void> verify_package(std::string_view package, const UpdaterSettings& settings,
                            const ReleaseInfo& release, const MinisignPublicKey& key) {
  // The signature is checked over the package bytes first, and only the comment that comes out of
  // that check is compared with the release.
  auto comment = verify_minisign(package, release.signature, key);
  if (!comment) return fail(comment.error());
  if (auto bound = check_signed_release(*comment, release); !bound) return bound;
  // An equal version is refused too: a program at 1.0.2 accepts 1.0.3 but not 1.0.2. The test is
  // repeated here because install and download do not go through the comparison in check.
  if (release.version <= settings.current_version) {
    return fail("The update " + release.version.text() + " is not newer than this program (" +
                settings.current_version.text() + ")");
  }
  return {};
}

// Downloads the release's package, reporting "Started", "Progress" and "Finished" to the page's
// callback, and gives it back only when its signature verifies.
Result<std::string> download_package(const UpdaterSettings& settings, const ReleaseInfo& release,
                                     const MinisignPublicKey& key, Invoke& invoke,
                                     std::uint64_t callback) {
  // When the page is gone its events are dropped, and the download carries on.
  auto send = [&](Json event) {
    if (invoke.page()) invoke.page()->run_callback(callback, event);
  };
  HttpGetOptions options;
  options.allow_loopback_http = settings.allow_loopback_http;
  options.stall = settings.stall;
  // "contentLength" is left out when the length is unknown, so the page must be able to show
  // progress without a total. These callbacks hold references to locals and may run only while
  // http_get does.
  options.on_start = [&](std::optional<std::uint64_t> length) {
    Json data = Json::object();
    if (length) data["contentLength"] = *length;
    send({{"event", "Started"}, {"data", data}});
  };
  options.on_chunk = [&](std::size_t bytes) {
    send({{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}});
  };
  auto response = http_get(release.url, options);
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status >= 300) {
    return fail("Download of the update failed: HTTP " + std::to_string(response->status));
  }
  // "Finished" says that the bytes have arrived, not that they are accepted. Verification follows,
  // and the page learns its result from the answer to the invoke.
  send({{"event", "Finished"}});
  if (auto verified = verify_package(response->body, settings, release, key); !verified) {
    return fail(verified.error());
  }
  // The body is a member reached through `response`, so without std::move the whole package would
  // be copied.
  return std::move(response->body);
}

// Writes the package beside the program file, verifies what was written and only then renames
// it over the program file.
Result<void> install_package(const UpdaterSettings& settings, const std::string& package,
                             const ReleaseInfo& release, const MinisignPublicKey& key) {
  if (settings.executable.empty()) return fail("Cannot install: the program file is not known");
  // What an install that was killed half-way left beside the program (up to a whole program).
  remove_stale_temporaries(settings.executable);
  // Reads the bytes back from disk instead of relying on the copy in memory, so a damaged write is
  // found before the rename, while the old program file is still in place.
  auto verify_written = [&](const std::filesystem::path& written) -> Result<void> {
    std::ifstream in(written, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return verify_package(bytes, settings, release, key);
  };
  // The new file takes the program's place, so it needs execute permission or the program could
  // not be started again.
  return write_file_atomically(settings.executable, package, std::filesystem::perms(0755),
                               verify_written);
}

void answer_install(Invoke& pending, const Result<void>& installed) {
  if (!installed) return pending.reject(installed.error());
  pending.resolve(nullptr);
}

// Empty unless set_updater_test_setup was called.
std::optional<UpdaterTestSetup> g_test_setup;

class UpdaterService final : public TableService<UpdaterService> {
 public:
  explicit UpdaterService(std::optional<UpdaterSettings> settings)
      : fixed_settings_(std::move(settings)) {}

  static constexpr std::string_view kName = "updater";

 private:
  // Everything a command needs before it starts work: the settings and the trusted key.
  struct Ready {
    UpdaterSettings settings;
    MinisignPublicKey key;
  };

  // Runs at the start of each command, so a missing configuration or a malformed key is reported
  // before a thread is started.
  Result<Ready> ready(App& app) const {
    Ready ready;
    // Settings given at construction are used whole: neither the application's config nor the test
    // setup is consulted.
    if (fixed_settings_) {
      ready.settings = *fixed_settings_;
    } else {
      const AppContext& context = app.context();
      for (std::string_view endpoint : context.config.updater.endpoints) {
        ready.settings.endpoints.emplace_back(endpoint);
      }
      ready.settings.pubkey = std::string(context.config.updater.pubkey);
      ready.settings.current_version = context.package.version;
      ready.settings.executable = app.executable_path();
      // The test setup replaces the endpoints, the key and the file to be overwritten, but the
      // current version is still the application's own. On this path it is also the only thing
      // that allows plain HTTP to loopback.
      if (g_test_setup) {
        ready.settings.endpoints = g_test_setup->endpoints;
        ready.settings.pubkey = g_test_setup->pubkey;
        ready.settings.executable = g_test_setup->target;
        ready.settings.allow_loopback_http = true;
      }
      if (ready.settings.endpoints.empty() || ready.settings.pubkey.empty()) {
        return fail(std::string(kUpdaterNotConfigured));
      }
    }
    auto key = parse_minisign_public_key(ready.settings.pubkey);
    if (!key) return fail(key.error());
    ready.key = *key;
    return ready;
  }

  // Runs `work` on a thread of its own; it answers the invoke from there.
  template <typename Work>
  static void in_background(std::unique_ptr<Invoke> invoke, Work work) {
    // The thread is detached and nothing waits for it, so `work` must own what it uses. The
    // handlers therefore capture values and the shared state, never `this` or the App. The invoke
    // lives until the thread is done with it.
    std::thread([pending = std::shared_ptr<Invoke>(std::move(invoke)),
                 work = std::move(work)]() mutable {
      work(*pending);
    }).detach();
  }

  void check(App& app, std::unique_ptr<Invoke> invoke) {
    auto ready = this->ready(app);
    if (!ready) return invoke->reject(ready.error());
    in_background(std::move(invoke), [shared = shared_, settings = std::move(ready->settings),
                                      key = ready->key](Invoke& pending) {
      auto release = fetch_release(settings, key);
      if (!release) return pending.reject(release.error());
      // "No update" is a success with null, not an error. It covers both the 204 answer and a
      // release that is not newer, such as 1.0.2 offered to 1.0.2.
      if (!*release || (*release)->version <= settings.current_version) {
        return pending.resolve(nullptr);
      }
      // The rid of 0 is a placeholder that is replaced below; real ids start at 1.
      Json record = {{"rid", 0},
                     {"currentVersion", settings.current_version.text()},
                     {"version", (*release)->version.text()}};
      if (!(*release)->date.empty()) record["date"] = (*release)->date;
      if (!(*release)->body.empty()) record["body"] = (*release)->body;
      record["rawJson"] = (*release)->raw;
      {
        // One lock covers taking the number and storing the release, so two checks at once cannot
        // get the same rid. It is released before the page is answered.
        std::lock_guard lock(shared->mutex);
        std::uint64_t rid = shared->next_rid++;
        record["rid"] = rid;
        // The release is moved away here, so the record must have taken all its fields from it
        // before this point.
        shared->updates[rid] = HeldUpdate{std::move(**release), nullptr};
      }
      pending.resolve(std::move(record));
    });
  }

  // The update named by the argument "rid", as a check left it.
  Result<std::pair<std::uint64_t, HeldUpdate>> held_update(const Invoke& invoke) const {
    auto rid = invoke.id_arg("rid");
    if (!rid) return fail(rid.error());
    auto held = shared_->find(*rid);
    if (!held) return fail(std::string(kUnknownUpdate));
    return std::pair{*rid, std::move(*held)};
  }

  // download {rid, onEvent}: fetches and verifies the package and keeps it for install.
  // download_and_install {rid, onEvent}: the same, then installs it.
  void download(App& app, std::unique_ptr<Invoke> invoke) {
    start_download(app, std::move(invoke), false);
  }
  void download_and_install(App& app, std::unique_ptr<Invoke> invoke) {
    start_download(app, std::move(invoke), true);
  }

  // All rejections on this thread must come before in_background, which takes the invoke away and
  // leaves the pointer empty.
  void start_download(App& app, std::unique_ptr<Invoke> invoke, bool then_install) {
    auto ready = this->ready(app);
    if (!ready) return invoke->reject(ready.error());
    auto held = held_update(*invoke);
    if (!held) return invoke->reject(held.error());
    auto on_event = invoke->id_arg("onEvent");
    if (!on_event) return invoke->reject(on_event.error());
    in_background(
        std::move(invoke), [shared = shared_, ready = std::move(*ready), held = std::move(*held),
                            callback = *on_event, then_install](Invoke& pending) {
          const ReleaseInfo& release = held.second.release;
          auto package = download_package(ready.settings, release, ready.key, pending, callback);
          if (!package) return pending.reject(package.error());
          // This path installs straight from memory and does not keep the package, so a later
          // install of the same rid would still need a download.
          if (then_install) {
            return answer_install(pending,
                                  install_package(ready.settings, *package, release, ready.key));
          }
          {
            std::lock_guard lock(shared->mutex);
            // `held` is a copy made before the download, and a package put there would be lost.
            // The entry is looked up again under the lock, which was not held during the transfer.
            if (auto found = shared->updates.find(held.first); found != shared->updates.end()) {
              // An install that is already running has its own pointer, so replacing this one does
              // not take its bytes away.
              found->second.package = std::make_shared<const std::string>(std::move(*package));
            }
          }
          pending.resolve(nullptr);
        });
  }

  // install {rid}: installs the package that download kept for that update.
  void install(App& app, std::unique_ptr<Invoke> invoke) {
    auto ready = this->ready(app);
    if (!ready) return invoke->reject(ready.error());
    auto held = held_update(*invoke);
    if (!held) return invoke->reject(held.error());
    // Looks at the copy taken just now: a download still in progress counts as not downloaded, and
    // install does not wait for it.
    if (!held->second.package) return invoke->reject(std::string(kNotDownloaded));
    // The package was verified when it was downloaded, but install_package verifies it again with
    // the settings and key read for this command.
    in_background(std::move(invoke),
                  [ready = std::move(*ready), held = std::move(*held)](Invoke& pending) {
                    answer_install(pending, install_package(ready.settings, *held.second.package,
                                                            held.second.release, ready.key));
                  });
  }

 public:
  // The table is public because a base class has no access to private members of the class derived
  // from it. It stands below the handlers because its initializer can only name members already
  // declared.
  static constexpr CommandDef<UpdaterService> kCommands[] = {
      {"check", &UpdaterService::check},
      {"download", &UpdaterService::download},
      {"install", &UpdaterService::install},
      {"download_and_install", &UpdaterService::download_and_install},
  };

 private:
  // Empty means that each command takes its settings from the application's config.
  std::optional<UpdaterSettings> fixed_settings_;
  std::shared_ptr<UpdaterShared> shared_ = std::make_shared<UpdaterShared>();
};

}  // namespace

// ready() reads the setup anew for each command, so it applies from the next command on, even to a
// service that already exists.
void set_updater_test_setup(UpdaterTestSetup setup) { g_test_setup = std::move(setup); }

std::unique_ptr<Service> make_updater_service(std::optional<UpdaterSettings> settings) {
  return std::make_unique<UpdaterService>(std::move(settings));
}

}  // namespace host
