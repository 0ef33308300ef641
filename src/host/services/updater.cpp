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

constexpr std::size_t kMaxManifestBytes = 1u << 20;

std::string platform_key() {
  utsname name{};
  return std::string("linux-") + (::uname(&name) == 0 ? name.machine : "unknown");
}

std::string text_field(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<ReleaseInfo> parse_release_manifest(std::string_view text, std::string_view platform) {
  Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return fail("The release manifest is not a JSON object");
  }
  auto version = SemVer::parse(text_field(manifest, "version"));
  if (!version) return fail("The release manifest has no valid version");
  ReleaseInfo release{
      *version, {}, {}, text_field(manifest, "pub_date"), text_field(manifest, "notes"), manifest};
  const Json* target = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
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

class UpdaterService final : public TableService<UpdaterService> {
 public:
  explicit UpdaterService(std::optional<UpdaterSettings> settings)
      : fixed_settings_(std::move(settings)) {}

  static constexpr std::string_view kName = "updater";

 private:
  Result<UpdaterSettings> settings(App& app) const {
    if (fixed_settings_) return *fixed_settings_;
    const AppContext& context = app.context();
    UpdaterSettings settings;
    for (std::string_view endpoint : context.config.updater.endpoints) {
      settings.endpoints.emplace_back(endpoint);
    }
    settings.pubkey = std::string(context.config.updater.pubkey);
    settings.current_version = context.package.version;
    settings.executable = app.executable_path();
    if (settings.endpoints.empty() || settings.pubkey.empty()) {
      return fail(std::string(kUpdaterNotConfigured));
    }
    return settings;
  }

  // The first endpoint that gives a valid manifest; the last failure when none does.
  static Result<std::optional<ReleaseInfo>> fetch_release(const UpdaterSettings& settings) {
    std::string last_error = "no endpoint";
    for (const std::string& endpoint : settings.endpoints) {
      HttpGetOptions options;
      options.allow_loopback_http = settings.allow_loopback_http;
      options.max_bytes = kMaxManifestBytes;
      options.timeout_seconds = 30;
      auto response = http_get(endpoint, options);
      if (!response) {
        last_error = response.error();
        continue;
      }
      if (response->status == 204) return std::optional<ReleaseInfo>();
      if (response->status < 200 || response->status >= 300) {
        last_error = endpoint + " answered HTTP " + std::to_string(response->status);
        continue;
      }
      auto release = parse_release_manifest(response->body, platform_key());
      if (!release) {
        last_error = release.error();
        continue;
      }
      return std::optional<ReleaseInfo>(std::move(*release));
    }
    return fail("Could not fetch a valid release manifest: " + last_error);
  }

  void check(App& app, std::unique_ptr<Invoke> invoke) {
    auto settings = this->settings(app);
    if (!settings) return invoke->reject(settings.error());
    if (auto key = parse_minisign_public_key(settings->pubkey); !key) {
      return invoke->reject(key.error());
    }
    // The manifest is fetched on a thread of its own; the invoke is answered from there.
    std::shared_ptr<Invoke> pending(std::move(invoke));
    std::thread([this, pending, settings = std::move(*settings)] {
      auto release = fetch_release(settings);
      if (!release) return pending->reject(release.error());
      if (!*release || (*release)->version <= settings.current_version) {
        return pending->resolve(nullptr);
      }
      Json record = {{"rid", 0},
                     {"currentVersion", settings.current_version.text()},
                     {"version", (*release)->version.text()}};
      if (!(*release)->date.empty()) record["date"] = (*release)->date;
      if (!(*release)->body.empty()) record["body"] = (*release)->body;
      record["rawJson"] = (*release)->raw;
      {
        std::lock_guard lock(mutex_);
        std::uint64_t rid = next_rid_++;
        record["rid"] = rid;
        releases_[rid] = std::move(**release);
      }
      pending->resolve(std::move(record));
    }).detach();
  }

  static Result<void> install(const UpdaterSettings& settings, const std::string& package,
                              const ReleaseInfo& release, const MinisignPublicKey& key) {
    if (settings.executable.empty()) return fail("Cannot install: the program file is not known");
    // Written beside the program file, checked again as written, then renamed over it.
    auto verify_written = [&](const std::filesystem::path& written) -> Result<void> {
      std::ifstream in(written, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return verify_minisign(bytes, release.signature, key);
    };
    return write_file_atomically(settings.executable, package, std::filesystem::perms(0755),
                                 verify_written);
  }

  void download_and_install(App& app, std::unique_ptr<Invoke> invoke) {
    auto settings = this->settings(app);
    if (!settings) return invoke->reject(settings.error());
    auto key = parse_minisign_public_key(settings->pubkey);
    if (!key) return invoke->reject(key.error());
    auto rid = invoke->id_arg("rid");
    auto on_event = invoke->id_arg("onEvent");
    if (!rid) return invoke->reject(rid.error());
    if (!on_event) return invoke->reject(on_event.error());
    std::optional<ReleaseInfo> release;
    {
      std::lock_guard lock(mutex_);
      if (auto found = releases_.find(*rid); found != releases_.end()) release = found->second;
    }
    if (!release) return invoke->reject("No such update: check for updates first");
    std::uint64_t callback = *on_event;
    std::shared_ptr<Invoke> pending(std::move(invoke));
    std::thread([pending, callback, key = *key, settings = std::move(*settings),
                 release = std::move(*release)] {
      auto send = [&](Json event) {
        if (pending->page()) pending->page()->run_callback(callback, event);
      };
      HttpGetOptions options;
      options.allow_loopback_http = settings.allow_loopback_http;
      options.on_start = [&](std::optional<std::uint64_t> length) {
        Json data = Json::object();
        if (length) data["contentLength"] = *length;
        send({{"event", "Started"}, {"data", data}});
      };
      options.on_chunk = [&](std::size_t bytes) {
        send({{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}});
      };
      auto response = http_get(release.url, options);
      if (!response) return pending->reject(response.error());
      if (response->status < 200 || response->status >= 300) {
        return pending->reject("Download of the update failed: HTTP " +
                               std::to_string(response->status));
      }
      send({{"event", "Finished"}});
      if (auto verified = verify_minisign(response->body, release.signature, key); !verified) {
        return pending->reject(verified.error());
      }
      if (auto installed = install(settings, response->body, release, key); !installed) {
        return pending->reject(installed.error());
      }
      pending->resolve(nullptr);
    }).detach();
  }

 public:
  static constexpr CommandDef<UpdaterService> kCommands[] = {
      {"check", &UpdaterService::check},
      {"download_and_install", &UpdaterService::download_and_install},
  };

 private:
  std::optional<UpdaterSettings> fixed_settings_;
  std::mutex mutex_;
  std::map<std::uint64_t, ReleaseInfo> releases_;
  std::uint64_t next_rid_ = 1;
};

}  // namespace

std::unique_ptr<Service> make_updater_service(std::optional<UpdaterSettings> settings) {
  return std::make_unique<UpdaterService>(std::move(settings));
}

}  // namespace host
