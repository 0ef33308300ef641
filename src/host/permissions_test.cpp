// The command table resolved from the packaged capability, and versions.
#include "permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fake_runtime.h"
#include "semver.h"

namespace host {
namespace {

// Counts the expected grants straight from the catalogue and compares that map with one built from
// the resolved table. Comparing whole maps catches a missing command, an extra one and a wrong
// number of grants in a single check.
TEST(CommandTable, GrantsExactlyTheCommandsOfTheCapabilitysPermissions) {
  // Held by value for the whole test, because `capability` and `table` refer into it and the keys
  // of `resolved` view strings of the table.
  AppContext context = testing::compiled_context();
  const Capability& capability = context.config.capability;
  EXPECT_EQ(capability.identifier, "main-capability");
  const CommandTable& table = context.commands;
  // From the catalogue: how many of the capability's permissions grant each command.
  std::map<std::string_view, std::size_t> grants;
  for (std::string_view permission : capability.permissions) {
    const auto catalogue = permission_catalogue();
    const auto def =
        std::find_if(catalogue.begin(), catalogue.end(),
                     [&](const PermissionDef& def) { return def.identifier == permission; });
    // ASSERT rather than EXPECT, since `def` is dereferenced next and the end iterator must not
    // be.
    ASSERT_NE(def, catalogue.end()) << permission;
    // A command granted by two permissions counts 2, as plugin:updater|check does through
    // updater:default and updater:allow-check.
    for (std::string_view command : def->commands) ++grants[command];
  }
  std::map<std::string_view, std::size_t> resolved;
  for (const CommandEntry& entry : table.entries()) {
    resolved[entry.command] = entry.grants.size();
    for (const Grant& grant : entry.grants) {
      EXPECT_TRUE(std::find(capability.permissions.begin(), capability.permissions.end(),
                            grant.permission) != capability.permissions.end())
          << entry.command << " " << grant.permission;
      EXPECT_TRUE(grant.local);
      EXPECT_EQ(grant.window_pattern, "main");
    }
  }
  EXPECT_EQ(resolved, grants);
  // Every platform command the front end sends is granted to its window.
  for (std::string_view command :
       {"plugin:dialog|open", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:process|restart", "plugin:shell|open", "plugin:store|get", "plugin:store|load",
        "plugin:store|save", "plugin:store|set", "plugin:updater|check",
        "plugin:updater|download_and_install", "plugin:window|center", "plugin:window|set_size"}) {
    EXPECT_TRUE(table.allows(command, "main", true)) << command;
  }
  // The order of the grants is expected too: updater:default comes before updater:allow-check.
  EXPECT_EQ(table.find("plugin:updater|check")->grants[0].permission, "updater:default");
  EXPECT_EQ(table.find("plugin:updater|check")->grants[1].permission, "updater:allow-check");
  EXPECT_TRUE(table.allows("plugin:store|load", "main", true));
  EXPECT_TRUE(table.allows("plugin:updater|install", "main", true));
  // The same granted command is refused once for content that is not local and once for another
  // window; the three after that are refused even for the local main window.
  EXPECT_FALSE(table.allows("plugin:store|load", "main", false));
  EXPECT_FALSE(table.allows("plugin:store|load", "other", true));
  EXPECT_FALSE(table.allows("plugin:window|close", "main", true));
  EXPECT_FALSE(table.allows("plugin:os|platform", "main", true));
  EXPECT_FALSE(table.allows("call_backend", "main", true));
}

// One unknown name fails the whole resolution, even beside a known one, and the message names both
// the permission and the capability.
TEST(CommandTable, AnUnknownPermissionFails) {
  // The capability holds only spans over these arrays, so they must outlive the call to resolve.
  constexpr std::string_view kWindows[] = {"main"};
  constexpr std::string_view kPermissions[] = {"store:default", "store:allow-everything"};
  Capability capability{"test", "", true, kWindows, kPermissions};
  auto table = CommandTable::resolve(capability);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error(), "Unknown permission \"store:allow-everything\" in capability \"test\"");
}

struct VersionCase {
  const char* older;
  const char* newer;
};

class SemVerOrder : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemVerOrder, NewerIsGreater) {
  auto older = SemVer::parse(GetParam().older);
  auto newer = SemVer::parse(GetParam().newer);
  ASSERT_TRUE(older && newer);
  // Both directions are checked, so an ordering that calls the two versions equal fails as well.
  EXPECT_LT(*older, *newer);
  EXPECT_GT(*newer, *older);
}

// The pairs cover numbers compared as numbers (1.0.9 before 1.0.10), a pre-release before its
// release, fewer fields before more, a numeric field before a textual one, and an ignored "v" and
// build part.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SemVerOrder,
    ::testing::Values(VersionCase{"1.0.1", "1.0.2"}, VersionCase{"1.0.9", "1.0.10"},
                      VersionCase{"1.9.0", "2.0.0"}, VersionCase{"1.0.2-rc.1", "1.0.2"},
                      VersionCase{"1.0.2-alpha", "1.0.2-alpha.1"},
                      VersionCase{"1.0.2-alpha.2", "1.0.2-alpha.10"},
                      VersionCase{"1.0.2-2", "1.0.2-alpha"},
                      VersionCase{"v1.0.1", "1.0.2+build.5"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.newer); });

TEST(SemVer, ParsesAndRefuses) {
  EXPECT_EQ(SemVer::parse("1.0.2+build")->text(), "1.0.2");
  EXPECT_EQ(SemVer::parse("1.0.1"), SemVer::parse("v1.0.1+x"));
  // In turn: empty, too few fields twice, a letter, a leading zero, a dash with nothing after it,
  // an empty field and too many fields.
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0-", "1..0", "1.0.0.0"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(SemVer::parse("1.x.0").error(), "Invalid version \"1.x.0\"");
}

}  // namespace
}  // namespace host
