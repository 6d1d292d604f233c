/*
 * Tests the permission manifests that build_manifest_map assembles, checking which manifest keys
 * exist, in what order, and how many permissions and sets each one holds. Further tests cover the
 * shape of the program's own manifest, how identifiers map to commands, how references are split
 * and the error texts for unknown references. The Manifests fixture builds the map, and its at()
 * helper finds a manifest by key. Standalone tests cover the insert methods, which replace an
 * entry in place and hand back the value they replaced.
 */
#include "config/manifests.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessora::config {
namespace {

class Manifests : public ::testing::Test {
 protected:
  // Built anew for each test, since gtest makes a fresh fixture object per TEST_F.
  const ManifestMap map = build_manifest_map();

  // ManifestMap::find gives a pointer, null when the key is absent, and the EXPECT names that key.
  const PermissionManifest& at(const char* key) const {
    const PermissionManifest* m = map.find(key);
    EXPECT_NE(m, nullptr) << key;
    return *m;
  }
};

TEST_F(Manifests, SixteenKeysInByteOrderWithTheProgramFirst) {
  std::vector<std::string> keys;
  // Iteration follows key order, and "__app-acl__" comes first because '_' (0x5F) sorts before the
  // lowercase letters, for example 'c' (0x63).
  for (const auto& [key, manifest] : map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                      "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                      "notification", "process", "shell", "store", "updater"}));
}

TEST_F(Manifests, PermissionCountsPerManifest) {
  const std::map<std::string, std::size_t> expected = {
      {"__app-acl__", 2}, {"core", 0},          {"core:app", 32},     {"core:event", 8},
      {"core:image", 10}, {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2},
      {"core:tray", 24},  {"core:webview", 36}, {"core:window", 158}, {"notification", 34},
      {"process", 4},     {"shell", 10},        {"store", 28},        {"updater", 8}};
  // The per-manifest counts add up to 416. Fifteen of the sixteen manifests have a default set,
  // and the program's manifest is the one without (checked below). Its "app-commands-default" is
  // the only other set.
  std::size_t total = 0, default_sets = 0, other_sets = 0;
  for (const auto& [key, manifest] : map) {
    EXPECT_EQ(manifest.permissions.size(), expected.at(key)) << key;
    total += manifest.permissions.size();
    // The bool adds as 0 or 1.
    default_sets += manifest.default_set.has_value();
    other_sets += manifest.permission_sets.size();
    EXPECT_FALSE(manifest.global_scope_schema.has_value()) << key;
  }
  EXPECT_EQ(total, 416u);
  EXPECT_EQ(default_sets, 15u);
  EXPECT_EQ(other_sets, 1u);
}

TEST_F(Manifests, ProgramManifestHasTwoAllowsAndItsSet) {
  const auto& app = at("__app-acl__");
  EXPECT_FALSE(app.default_set.has_value());
  // The program's set lives in permission_sets under its own name, not in permissions or
  // default_set.
  EXPECT_EQ(app.permissions.count("app-commands-default"), 0u);
  ASSERT_EQ(app.permission_sets.count("app-commands-default"), 1u);
  const auto& set = app.permission_sets.at("app-commands-default");
  EXPECT_EQ(set.description, "");
  EXPECT_EQ(set.members, (std::vector<std::string>{"allow-check-for-update",
                                                   "allow-install-update-and-restart"}));
  const auto& check = app.permissions.at("allow-check-for-update");
  EXPECT_EQ(check.allowed_commands, std::vector<std::string>{"check_for_update"});
  EXPECT_TRUE(check.denied_commands.empty());
  EXPECT_FALSE(check.description.has_value());
  // "allow-check-for-update" may exist only in the program's manifest, and no manifest may allow
  // "capture_window".
  for (const auto& [key, manifest] : map) {
    if (key != "__app-acl__") {
      EXPECT_EQ(manifest.permissions.count("allow-check-for-update"), 0u);
    }
    for (const auto& [id, permission] : manifest.permissions) {
      for (const auto& command : permission.allowed_commands) EXPECT_NE(command, "capture_window");
    }
  }
}

// An identifier such as "allow-set-visible-on-all-workspaces" maps to the command with hyphens
// turned to underscores, and "deny-close" denies "close" while allowing nothing.
TEST_F(Manifests, AllowAndDenyFollowTheNamingRule) {
  const auto& window = at("core:window");
  const auto& deny_close = window.permissions.at("deny-close");
  EXPECT_TRUE(deny_close.allowed_commands.empty());
  EXPECT_EQ(deny_close.denied_commands, std::vector<std::string>{"close"});
  EXPECT_EQ(window.permissions.at("allow-set-visible-on-all-workspaces").allowed_commands,
            std::vector<std::string>{"set_visible_on_all_workspaces"});
  // Identifiers always use hyphens, so the underscore spelling must not exist.
  EXPECT_EQ(at("shell").permissions.count("allow-stdin_write"), 0u);
  EXPECT_EQ(at("shell").permissions.at("allow-stdin-write").allowed_commands,
            std::vector<std::string>{"stdin_write"});
  EXPECT_EQ(at("core:menu").permissions.at("allow-remove-at").allowed_commands,
            std::vector<std::string>{"remove_at"});
  EXPECT_EQ(at("core").permissions.size(), 0u);
  // "core" has no permissions of its own; its default set lists references into other manifests,
  // starting with "core:path:default".
  EXPECT_EQ(at("core").default_set->members.front(), "core:path:default");
  EXPECT_EQ(at("core:window").default_set->members.size(), 28u);
  EXPECT_EQ(at("core:window").default_set->description, "");
  EXPECT_EQ(at("shell").default_set->members, std::vector<std::string>{"allow-open"});
  const auto& webview_default = at("core:webview").default_set->members;
  // The webview default set must leave out "allow-print".
  EXPECT_EQ(std::count(webview_default.begin(), webview_default.end(), "allow-print"), 0);
  EXPECT_EQ(at("core:app").default_set->members[2], "allow-shell-version");
}

TEST(PermissionReference, SplitsAtTheLastColon) {
  // The split is at the last colon, so "core:path:default" gives manifest "core:path" and
  // identifier "default". A reference with no colon takes the manifest key passed as the second
  // argument.
  auto ref = split_reference("core:path:default", "__app-acl__");
  EXPECT_EQ(ref.manifest_key, "core:path");
  EXPECT_EQ(ref.identifier, "default");
  auto bare = split_reference("allow-check-for-update", "__app-acl__");
  EXPECT_EQ(bare.manifest_key, "__app-acl__");
  EXPECT_EQ(bare.identifier, "allow-check-for-update");
}

TEST_F(Manifests, ExpansionReportsUnknownReferences) {
  // An unknown manifest is reported with both its key and the whole reference. A known manifest
  // with an unknown identifier, as below, is reported with the reference alone.
  EXPECT_EQ(expand_reference(map, "core:nothing:default", "").error(),
            "unknown permission manifest \"core:nothing\" in \"core:nothing:default\"");
  EXPECT_EQ(expand_reference(map, "__app-acl__:default", "").error(),
            "unknown permission \"__app-acl__:default\"");
}

// insert returns an optional that is empty for a new key and holds the displaced value for a
// replaced key.
TEST(ManifestMap, InsertReplacesInPlaceAndHandsBackTheOldValue) {
  ManifestMap map;
  PermissionManifest first;
  first.insert_permission("allow-a", Permission{});
  EXPECT_FALSE(map.insert("b", first).has_value());
  EXPECT_FALSE(map.insert("a", PermissionManifest{}).has_value());
  auto old = map.insert("b", PermissionManifest{});
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->permissions.size(), 1u);
  // "a" is first though inserted after "b", so iteration goes by key, not insertion order.
  EXPECT_EQ(map.begin()->first, "a");
  // Replacing "b" adds no entry, so two keys remain.
  EXPECT_EQ(map.size(), 2u);

  PermissionManifest manifest;
  Permission p;
  p.identifier = "old";
  EXPECT_FALSE(manifest.insert_permission("x", p).has_value());
  p.identifier = "new";
  // The second insert hands back "old" and stores "new" in its place.
  EXPECT_EQ(manifest.insert_permission("x", p)->identifier, "old");
  EXPECT_EQ(manifest.permissions.at("x").identifier, "new");
  PermissionSet s;
  EXPECT_FALSE(manifest.insert_permission_set("s", s).has_value());
  // Inserting the same set name again hands back the set it replaced.
  EXPECT_TRUE(manifest.insert_permission_set("s", s).has_value());
}

}  // namespace
}  // namespace tessora::config
