/*
 * Keeps JSON key-value stores in memory for the pages, each backed by a file in the settings
 * folder. A page loads a store by path and gets a number, "rid", which the other commands use to
 * find it. Changes stay in memory until "save" writes them out, and "reload" replaces them with
 * what the file holds. One mutex guards all stores, also during file access. A file with unusable
 * content is renamed, and the pages are told by an event.
 */
#include "store.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "../app.h"
#include "../atomic_file.h"
#include "rend/core/user_folders.h"

namespace host {

// The environment variable comes first, then .config in the home folder. Only the path is built
// here; the folder is created on the first save.
Result<std::filesystem::path> app_config_dir(std::string_view identifier) {
  auto config = rend::user_folder("XDG_CONFIG_HOME", ".config");
  if (!config) {
    return fail(
        "Cannot find the settings folder: XDG_CONFIG_HOME and HOME are not set and the user has "
        "no home folder");
  }
  return *config / std::string(identifier);
}

Result<std::filesystem::path> store_file_path(const std::filesystem::path& folder,
                                              std::string_view path) {
  std::filesystem::path relative(path);
  // The loop does not run for an empty path, so that case has to be caught here.
  bool plain = !path.empty() && relative.is_relative() && !relative.has_root_name();
  for (const auto& part : relative) {
    // ".." could leave the settings folder. "." would give one file two paths that `loaded` sees
    // as different, and an empty part comes from a trailing slash, as in "a/". A subfolder such as
    // "a/b.json" is accepted.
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
  // Also the store's identity: `loaded` finds a store by comparing this path.
  std::filesystem::path file;
  Json values = Json::object();
};

// Where an unreadable store file is kept: beside it as NAME.bad, else NAME.bad.1, NAME.bad.2, …
// when older ones exist; an older kept file is never replaced.
constexpr int kMaxKeptCopies = 100;
constexpr std::string_view kResetEvent = "sorvel://store-reset";

// Moves the unreadable `file` aside under the first free kept name and gives that name.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& file) {
  for (int copy = 0; copy < kMaxKeptCopies; ++copy) {
    std::filesystem::path kept = file;
    // For settings.json the names tried are settings.json.bad, settings.json.bad.1 and so on up to
    // settings.json.bad.99.
    kept += copy == 0 ? ".bad" : ".bad." + std::to_string(copy);
    // RENAME_NOREPLACE makes the test for a free name and the move one step, so a file that
    // appears in between is not overwritten.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      return kept;
    }
    // Only a taken name is worth another try; other errors end the search.
    if (errno != EEXIST) {
      return fail("Cannot move the unreadable " + file.string() +
                  " aside: " + std::strerror(errno));
    }
  }
  return fail("Cannot move the unreadable " + file.string() +
              " aside: " + std::to_string(kMaxKeptCopies) + " older copies are in the way");
}

// A store's values as its file holds them. A file that does not hold a JSON object (garbage, an
// empty file, a list, text nested too deep) is moved aside, never lost, and the store starts
// empty; `kept` then names where it went. A file that cannot be opened is an error.
struct StoreFile {
  Json values = Json::object();
  std::optional<std::filesystem::path> kept;
};

Result<StoreFile> read_store_file(const std::filesystem::path& file) {
  std::error_code error;
  // No file yet is the normal first start: the store is empty and nothing was kept aside.
  if (!std::filesystem::exists(file, error)) return StoreFile{};
  std::ifstream in(file, std::ios::binary);
  // Opening a folder for reading can succeed on Linux, so the file type is tested as well.
  if (!in || !std::filesystem::is_regular_file(file, error)) {
    return fail("Cannot read " + file.string());
  }
  Result<Json> values;
  try {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    values = parse_json(text);
  } catch (const std::bad_alloc&) {
    // Lack of memory says nothing about the content, so it returns here, before a good file could
    // be moved aside.
    return fail("Not enough memory to read " + file.string());
  }
  // Valid JSON is not enough: a file holding [1] parses but goes aside like garbage.
  if (values && values->is_object()) return StoreFile{std::move(*values), std::nullopt};
  auto kept = keep_aside(file);
  // Starting empty with the bad file still in place would let the next save overwrite it, so a
  // failed move fails the whole read.
  if (!kept) return std::unexpected(kept.error());
  return StoreFile{Json::object(), std::move(*kept)};
}

// Tells the pages that a store started over, and where its old file was kept.
void announce_reset(App& app, std::string_view path, const std::filesystem::path& kept) {
  (void)app.emit(kResetEvent, {{"path", path}, {"kept", kept.string()}});
}

class StoreService final : public TableService<StoreService> {
 public:
  static constexpr std::string_view kName = "store";

 private:
  // Turns the request's "path" into a full file path and passes on the first error. It uses no
  // shared state, so callers run it before they take the lock.
  Result<std::filesystem::path> file_for(App& app, const Invoke& invoke) {
    auto path = invoke.text_arg("path");
    if (!path) return std::unexpected(path.error());
    auto folder = app_config_dir(app.context().config.identifier);
    if (!folder) return std::unexpected(folder.error());
    return store_file_path(*folder, *path);
  }

  // The loaded store of a path, or nothing; the caller holds mutex_.
  std::map<std::uint64_t, Store>::iterator loaded(const std::filesystem::path& file) {
    // The map is keyed by rid, so finding a path means looking through the stores.
    for (auto it = stores_.begin(); it != stores_.end(); ++it) {
      if (it->second.file == file) return it;
    }
    return stores_.end();
  }

  void load(App& app, std::unique_ptr<Invoke> invoke) {
    auto file = file_for(app, *invoke);
    if (!file) return invoke->reject(file.error());
    // Held from the lookup to the insertion; otherwise two loads of one file could each create a
    // store, and their saves would overwrite each other.
    std::lock_guard lock(mutex_);
    if (auto existing = loaded(*file); existing != stores_.end()) {
      // A second load gets the same rid without reading the file again, so unsaved changes survive
      // and pages share the store.
      return invoke->resolve(existing->first);
    }
    // Saving needs the same mutex, so this service is not writing the file while its temporaries
    // are cleared.
    remove_stale_temporaries(*file);
    auto read = read_store_file(*file);
    if (!read) return invoke->reject(read.error());
    std::uint64_t rid = app.next_resource_id();
    // No command removes a store, so a rid stays valid for as long as the service lives.
    stores_[rid] = Store{*file, std::move(read->values)};
    // The argument can be dereferenced unchecked because `file_for` has already accepted it.
    if (read->kept) announce_reset(app, *invoke->text_arg("path"), *read->kept);
    invoke->resolve(rid);
  }

  void get_store(App& app, std::unique_ptr<Invoke> invoke) {
    auto file = file_for(app, *invoke);
    if (!file) return invoke->reject(file.error());
    std::lock_guard lock(mutex_);
    auto existing = loaded(*file);
    // Unlike load, this does not touch the disk: a store that is not loaded answers null even if
    // its file exists.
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
    // The action gets a reference into the map and must not keep it, since the lock ends with this
    // call. An error it returns becomes the rejection.
    invoke->answer(action(store->second, *invoke));
  }

  static Result<std::string> key_of(const Invoke& invoke) { return invoke.text_arg("key"); }

  void get(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke& call) -> Result<Json> {
      auto key = key_of(call);
      if (!key) return std::unexpected(key.error());
      auto found = store.values.find(*key);
      // The flag tells a missing key, [null, false], from a stored null, [null, true].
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
      // Adds the key or replaces its value, in memory only.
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
      // Erasing a key returns how many were removed, 0 or 1, so the page learns whether the key
      // existed.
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

  void reload(App& app, std::unique_ptr<Invoke> invoke) {
    // Capturing `app` by reference is fine because the action runs before with_store returns.
    with_store(std::move(invoke), [&app](Store& store, const Invoke&) -> Result<Json> {
      auto read = read_store_file(store.file);
      // A failed read returns before the assignment, so the values in memory stay as they were. On
      // success, unsaved changes are lost.
      if (!read) return std::unexpected(read.error());
      store.values = std::move(read->values);
      if (read->kept) announce_reset(app, store.file.filename().string(), *read->kept);
      return Json();
    });
  }

  void save(App&, std::unique_ptr<Invoke> invoke) {
    with_store(std::move(invoke), [](Store& store, const Invoke&) -> Result<Json> {
      std::error_code error;
      // An existing folder is not an error here, so the same call serves the first save and later
      // ones.
      std::filesystem::create_directories(store.file.parent_path(), error);
      if (error) {
        return fail("Cannot create folder " + store.file.parent_path().string() + ": " +
                    error.message());
      }
      // On failure the values are still in memory, so the page can try to save again.
      auto written = write_file_atomically(store.file, store.values.dump(2) + "\n");
      if (!written) return std::unexpected(written.error());
      return Json();
    });
  }

 public:
  // The page's command "delete" maps to `remove`, because delete is a keyword in C++.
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
  // Not recursive, and held while requests are answered and reset events sent, so neither may call
  // back into this service on the same thread.
  std::mutex mutex_;
  // Keyed by rid; `load` keeps it to one store per file.
  std::map<std::uint64_t, Store> stores_;
};

}  // namespace

std::unique_ptr<Service> make_store_service() { return std::make_unique<StoreService>(); }

}  // namespace host
