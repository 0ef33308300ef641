#include "store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "../app.h"
#include "../atomic_file.h"

namespace host {

Result<std::filesystem::path> app_config_dir(std::string_view identifier) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && std::filesystem::path(config_home).is_absolute()) {
    return std::filesystem::path(config_home) / std::string(identifier);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return fail("Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME is set");
  }
  return std::filesystem::path(home) / ".config" / std::string(identifier);
}

Result<std::filesystem::path> store_file_path(const std::filesystem::path& folder,
                                              std::string_view path) {
  std::filesystem::path relative(path);
  bool plain = !path.empty() && relative.is_relative() && !relative.has_root_name();
  for (const auto& part : relative) {
    if (part == ".." || part == "." || part.empty()) plain = false;
  }
  if (!plain) {
    return fail("Invalid store path \"" + std::string(path) +
                "\": use a file name inside the settings folder");
  }
  return folder / relative;
}

namespace {

struct Store {
  std::filesystem::path file;
  Json values = Json::object();
};

Result<Json> read_store_file(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return Json::object();
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("Cannot read " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json values = Json::parse(text, nullptr, false);
  if (values.is_discarded() || !values.is_object()) {
    return fail("Cannot read " + file.string() + ": it does not hold a JSON object");
  }
  return values;
}

class StoreService final : public TableService<StoreService> {
 public:
  static constexpr std::string_view kName = "store";

 private:
  Result<std::filesystem::path> file_for(App& app, const Invoke& invoke) {
    auto path = invoke.text_arg("path");
    if (!path) return std::unexpected(path.error());
    auto folder = app_config_dir(app.context().config.identifier);
    if (!folder) return std::unexpected(folder.error());
    return store_file_path(*folder, *path);
  }

  // The loaded store of a path, or nothing; the caller holds mutex_.
  std::map<std::uint64_t, Store>::iterator loaded(const std::filesystem::path& file) {
    for (auto it = stores_.begin(); it != stores_.end(); ++it) {
      if (it->second.file == file) return it;
    }
    return stores_.end();
  }

  void load(App& app, std::unique_ptr<Invoke> invoke) {
    auto file = file_for(app, *invoke);
    if (!file) return invoke->reject(file.error());
    std::lock_guard lock(mutex_);
    if (auto existing = loaded(*file); existing != stores_.end()) {
      return invoke->resolve(existing->first);
    }
    auto values = read_store_file(*file);
    if (!values) return invoke->reject(values.error());
    std::uint64_t rid = app.next_resource_id();
    stores_[rid] = Store{*file, std::move(*values)};
    invoke->resolve(rid);
  }

  void get_store(App& app, std::unique_ptr<Invoke> invoke) {
    auto file = file_for(app, *invoke);
    if (!file) return invoke->reject(file.error());
    std::lock_guard lock(mutex_);
    auto existing = loaded(*file);
    invoke->resolve(existing == stores_.end() ? Json() : Json(existing->first));
  }

  // Runs `action` on the store named by "rid", under the lock, and answers with its result.
  template <typename Action>
  void with_store(std::unique_ptr<Invoke> invoke, Action action) {
    auto rid = invoke->id_arg("rid");
    if (!rid) return invoke->reject(rid.error());
    std::lock_guard lock(mutex_);
    auto store = stores_.find(*rid);
    if (store == stores_.end()) return invoke->reject("The store is not loaded (bad rid)");
    invoke->answer(action(store->second, *invoke));
  }

  static Result<std::string> key_of(const Invoke& invoke) { return invoke.text_arg("key"); }

  void get(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke& call) -> Result<Json> {
      auto key = key_of(call);
      if (!key) return std::unexpected(key.error());
      auto found = store.values.find(*key);
      if (found == store.values.end()) return Json::array({nullptr, false});
      return Json::array({*found, true});
    });
  }

  void set(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke& call) -> Result<Json> {
      auto key = key_of(call);
      if (!key) return std::unexpected(key.error());
      auto value = call.arg("value");
      if (!value) return std::unexpected(value.error());
      store.values[*key] = **value;
      return Json();
    });
  }

  void has(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke& call) -> Result<Json> {
      auto key = key_of(call);
      if (!key) return std::unexpected(key.error());
      return store.values.contains(*key);
    });
  }

  void remove(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke& call) -> Result<Json> {
      auto key = key_of(call);
      if (!key) return std::unexpected(key.error());
      return store.values.erase(*key) > 0;
    });
  }

  void keys(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      Json out = Json::array();
      for (const auto& item : store.values.items()) out.push_back(item.key());
      return out;
    });
  }

  void values(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      Json out = Json::array();
      for (const auto& item : store.values.items()) out.push_back(item.value());
      return out;
    });
  }

  void entries(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      Json out = Json::array();
      for (const auto& item : store.values.items()) {
        out.push_back(Json::array({item.key(), item.value()}));
      }
      return out;
    });
  }

  void length(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke),
               [](Store& store, const Invoke&) -> Result<Json> { return store.values.size(); });
  }

  // No store has defaults, so reset empties it like clear.
  void clear(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      store.values = Json::object();
      return Json();
    });
  }

  void reload(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      auto values = read_store_file(store.file);
      if (!values) return std::unexpected(values.error());
      store.values = std::move(*values);
      return Json();
    });
  }

  void save(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      std::error_code error;
      std::filesystem::create_directories(store.file.parent_path(), error);
      if (error) {
        return fail("Cannot create folder " + store.file.parent_path().string() + ": " +
                    error.message());
      }
      auto written = write_file_atomically(store.file, store.values.dump(2) + "\n");
      if (!written) return std::unexpected(written.error());
      return Json();
    });
  }

 public:
  static constexpr CommandDef<StoreService> kCommands[] = {
      {"load", &StoreService::load},       {"get_store", &StoreService::get_store},
      {"get", &StoreService::get},         {"set", &StoreService::set},
      {"has", &StoreService::has},         {"delete", &StoreService::remove},
      {"keys", &StoreService::keys},       {"values", &StoreService::values},
      {"entries", &StoreService::entries}, {"length", &StoreService::length},
      {"clear", &StoreService::clear},     {"reset", &StoreService::clear},
      {"reload", &StoreService::reload},   {"save", &StoreService::save},
  };

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, Store> stores_;
};

}  // namespace

std::unique_ptr<Service> make_store_service() { return std::make_unique<StoreService>(); }

}  // namespace host
