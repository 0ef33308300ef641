// The key-value store as the page uses it: load by file name, read and write keys, save the file.
#include "store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fake_runtime.h"

namespace host {
namespace {

using testing::call;
using testing::TestApp;

// Each test gets its own config folder, named after the process id and the test, so tests running
// side by side do not share files. Commands go through the application as a page would send them.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_home_ = std::filesystem::temp_directory_path() /
                   ("sorvel-store-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left under the same name would hand the test a store file it did not write.
    std::filesystem::remove_all(config_home_);
    ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
    // The variable is already set here, so the service finds the test's folder whenever it reads
    // it.
    start_app();
  }
  // Replaces the application but leaves the folder alone, so a second call acts as a restart over
  // the same files.
  void start_app() {
    Builder builder;
    builder.plugin(make_store_service());
    test_ = testing::make_test_app(std::move(builder));
  }
  void TearDown() override { std::filesystem::remove_all(config_home_); }

  // Puts the plugin prefix before the command: "load" is sent as "plugin:store|load".
  testing::Answer store(const std::string& command, Json args) {
    return call(*test_.app, "plugin:store|" + command, std::move(args), test_.page);
  }
  // EXPECT is used here because a fatal ASSERT returns without a value, which a function returning
  // Json cannot do.
  Json load() {
    auto rid = store("load", {{"path", "settings.json"}});
    EXPECT_TRUE(rid.ok) << rid.error;
    return rid.value;
  }
  // The folder name must equal the test application's identifier, or the tests would look where
  // the service does not write.
  std::filesystem::path file() const { return config_home_ / "com.nivo.sorvel" / "settings.json"; }
  std::string file_text() const {
    std::ifstream in(file());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path config_home_;
  TestApp test_;
};

TEST_F(StoreTest, StartsEmptyAndWritesNothingUntilSaved) {
  Json rid = load();
  // `get` answers a pair, the value and whether the key exists, so a missing key can be told from
  // a stored null.
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "ui"}}).value, Json::array({nullptr, false}));
  EXPECT_EQ(store("length", {{"rid", rid}}).value, 0);
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Loading the same path again gives the same id. `get_store` only looks up: a path not loaded
  // yet gives null instead of a new store.
  EXPECT_EQ(store("load", {{"path", "settings.json"}}).value, rid);
  EXPECT_EQ(store("get_store", {{"path", "settings.json"}}).value, rid);
  EXPECT_TRUE(store("get_store", {{"path", "other.json"}}).value.is_null());
}

TEST_F(StoreTest, SetGetSaveAndReloadKeepValuesAndTheirOrder) {
  Json rid = load();
  Json ui = {{"dark_mode", true}, {"language", "ko"}, {"current_folder", "/data"}};
  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "ui"}, {"value", ui}}).ok);
  ASSERT_TRUE(
      store("set", {{"rid", rid}, {"key", "settings"}, {"value", {{"language", "ja"}}}}).ok);
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "ui"}}).value, Json::array({ui, true}));
  // "settings" sorts before "ui" but was set after it, so this result shows insertion order and
  // not sorted order.
  EXPECT_EQ(store("keys", {{"rid", rid}}).value, Json::array({"ui", "settings"}));
  ASSERT_TRUE(store("save", {{"rid", rid}}).ok);
  EXPECT_EQ(Json::parse(file_text()), (Json{{"ui", ui}, {"settings", {{"language", "ja"}}}}));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  ASSERT_TRUE(store("delete", {{"rid", rid}, {"key", "ui"}}).value.get<bool>());
  EXPECT_FALSE(store("has", {{"rid", rid}, {"key", "ui"}}).value.get<bool>());
  // `delete` changed memory only and the file still holds both keys, so `reload` brings "ui" back
  // and the count is 2 again.
  ASSERT_TRUE(store("reload", {{"rid", rid}}).ok);
  EXPECT_TRUE(store("has", {{"rid", rid}, {"key", "ui"}}).value.get<bool>());
  EXPECT_EQ(store("entries", {{"rid", rid}}).value.size(), 2u);
  ASSERT_TRUE(store("clear", {{"rid", rid}}).ok);
  EXPECT_EQ(store("values", {{"rid", rid}}).value, Json::array());
}

TEST_F(StoreTest, AFreshApplicationReadsWhatWasSaved) {
  Json rid = load();
  ASSERT_TRUE(
      store("set", {{"rid", rid}, {"key", "settings"}, {"value", {{"language", "ko"}}}}).ok);
  ASSERT_TRUE(store("save", {{"rid", rid}}).ok);
  // With the first application gone, the value can only come from the file.
  start_app();
  Json again = load();
  EXPECT_EQ(store("get", {{"rid", again}, {"key", "settings"}}).value[0]["language"], "ko");
}

TEST_F(StoreTest, RefusesPathsOutsideTheFolder) {
  // The last path starts inside the folder but climbs out of it: "a/../../b.json" comes down to
  // "../b.json".
  for (const char* path : {"../escape.json", "/etc/passwd", "", "a/../../b.json"}) {
    auto answer = store("load", {{"path", path}});
    EXPECT_EQ(answer.error, "Invalid store path \"" + std::string(path) +
                                "\": use a file name inside the settings folder");
  }
  EXPECT_EQ(store("get", {{"rid", 99}, {"key", "x"}}).error, "The store is not loaded (bad rid)");
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A settings file that does not hold an object is kept beside as settings.json.bad, the store
// starts empty, the pages are told once, and the next save writes a fresh file.
TEST_F(StoreTest, AnUnreadableFileIsKeptAsideAndTheStoreStartsOver) {
  // The brackets balance, but 100,000 levels could exhaust the stack of a parser that recurses
  // once per level.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The cases are a syntax error, an empty file, valid JSON that is not an object, a truncated
  // array and the deep nesting.
  for (const std::string& broken : {std::string("not json {"), std::string(), std::string("[1, 2]"),
                                    std::string("[1, 2"), deep}) {
    // The cut keeps the 200,000 characters of the deep case out of a failure message.
    SCOPED_TRACE(broken.substr(0, 20));
    // Without a new folder and application, the store of the previous round would still be loaded
    // and its ".bad" name already taken.
    std::filesystem::remove_all(config_home_);
    start_app();
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << broken;
    const std::filesystem::path kept = file().string() + ".bad";

    Json rid = load();
    EXPECT_EQ(store("length", {{"rid", rid}}).value, 0);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(read_text(kept), broken);
    // The page starts listening after the load and still gets the event, so the notice waits for a
    // listener.
    ASSERT_TRUE(test_.app->events().listen(test_.page, "sorvel://store-reset", 5));
    ASSERT_EQ(test_.page->callbacks().size(), 1u);
    EXPECT_EQ(test_.page->callbacks()[0].second["payload"],
              (Json{{"path", "settings.json"}, {"kept", kept.string()}}));

    ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "ui"}, {"value", {{"dark_mode", true}}}}).ok);
    ASSERT_TRUE(store("save", {{"rid", rid}}).ok);
    EXPECT_EQ(Json::parse(file_text()), (Json{{"ui", {{"dark_mode", true}}}}));
    EXPECT_EQ(read_text(kept), broken);
    EXPECT_EQ(test_.page->callbacks().size(), 1u);  // told once
  }
}

TEST_F(StoreTest, AnOlderKeptFileIsNeverReplaced) {
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file().string() + ".bad") << "older";
  std::ofstream(file().string() + ".bad.1") << "older still";
  std::ofstream(file()) << "newer";
  load();
  EXPECT_EQ(read_text(file().string() + ".bad"), "older");
  EXPECT_EQ(read_text(file().string() + ".bad.1"), "older still");
  // ".bad" and ".bad.1" are taken, so the file moves to the next number, 2.
  EXPECT_EQ(read_text(file().string() + ".bad.2"), "newer");
}

TEST_F(StoreTest, AFileThatCannotBeOpenedIsAnErrorAndStaysWhereItIs) {
  // A directory under the store's name cannot be read as a file even by root, which permission
  // bits alone would not ensure.
  std::filesystem::create_directories(file() / "inside");
  auto answer = store("load", {{"path", "settings.json"}});
  EXPECT_EQ(answer.error, "Cannot read " + file().string());
  // Content that cannot be parsed is moved aside, but a failed read must leave everything under
  // its own name.
  EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
}

// The settings folder as a user who may not write in it sees it. Root may write anywhere: the
// calling thread then checks files as another user (the file-system user id is the thread's own).
class AsOtherUser {
 public:
  // setfsuid returns the previous id, which the destructor restores. Leaving id 0 also drops
  // root's right to override file permissions. Without privileges the call changes nothing, and
  // the folder's mode alone blocks the write.
  AsOtherUser() : previous_(static_cast<uid_t>(::setfsuid(kNobody))) {}
  ~AsOtherUser() { ::setfsuid(previous_); }
  // A copy would restore the id when it is destroyed, while the original is still meant to be in
  // force.
  AsOtherUser(const AsOtherUser&) = delete;
  AsOtherUser& operator=(const AsOtherUser&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  uid_t previous_;
};

TEST_F(StoreTest, ASaveThatCannotWriteNamesTheFileAndTheReason) {
  Json rid = load();
  ASSERT_TRUE(store("set", {{"rid", rid}, {"key", "ui"}, {"value", {{"language", "ko"}}}}).ok);
  // Loading writes nothing, so the folder must be created before its write permission can be taken
  // away.
  std::filesystem::create_directories(file().parent_path());
  std::filesystem::permissions(file().parent_path(), std::filesystem::perms(0555));
  testing::Answer saved;
  {
    // The inner scope ends the switch before the mode is changed back, because only the folder's
    // owner or root may do that.
    AsOtherUser other;
    saved = store("save", {{"rid", rid}});
  }
  std::filesystem::permissions(file().parent_path(), std::filesystem::perms(0755));
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "Cannot write " + file().string() + ": Permission denied");
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The values stay in memory, and a later save writes them.
  EXPECT_TRUE(store("save", {{"rid", rid}}).ok);
  // The exact text fixes the file format: an indent of two spaces and a newline at the end.
  EXPECT_EQ(file_text(), "{\n  \"ui\": {\n    \"language\": \"ko\"\n  }\n}\n");
}

TEST(StoreFolder, FollowsXdgConfigHomeElseHome) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(app_config_dir("com.nivo.sorvel").value(), "/tmp/xdg/com.nivo.sorvel");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/user", 1);
  // A relative XDG_CONFIG_HOME is ignored as if it were unset, and HOME decides.
  EXPECT_EQ(app_config_dir("com.nivo.sorvel").value(), "/home/user/.config/com.nivo.sorvel");
  // Without HOME, the home folder of the password database, as the back end finds it.
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(app_config_dir("com.nivo.sorvel").value(),
            std::filesystem::path(::getpwuid(::getuid())->pw_dir) / ".config/com.nivo.sorvel");
}

}  // namespace
}  // namespace host
