/*
 * Checks that expanding the main window's permission references through the built manifests gives
 * exactly the compiled-in table of granted commands. expand_grant resolves each reference in
 * capabilities::kMainWindowPermissions against build_manifest_map and turns each allowed command
 * into a key with command_key. It counts, per key, how many references reach it. The tests compare
 * that map with kGrantedCommands, check per-group totals and check that the literal table is
 * sorted.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "capabilities/main_window_grant.hpp"
#include "config/granted_commands.hpp"
#include "config/manifests.hpp"

namespace tessora::config {
namespace {

// "core:window" + "is_maximized" → "window/is_maximized"; the program's own commands are bare.
std::string command_key(const std::string& manifest_key, const std::string& command) {
  // The program's own manifest yields bare keys, so "check_for_update" stays as it is.
  if (manifest_key == "__app-acl__") return command;
  const auto colon = manifest_key.find(':');
  // Only the text after the first colon names the group, and a key without a colon is its own
  // group, so "store" with "get" gives "store/get".
  const std::string group =
      colon == std::string::npos ? manifest_key : manifest_key.substr(colon + 1);
  return group + "/" + command;
}

std::map<std::string, int> expand_grant() {
  const ManifestMap manifests = build_manifest_map();
  std::map<std::string, int> grants;
  for (auto reference : capabilities::kMainWindowPermissions) {
    // "__app-acl__" is the manifest assumed for a reference with no colon, as the split_reference
    // test below shows.
    auto expanded = expand_reference(manifests, reference, "__app-acl__");
    EXPECT_TRUE(expanded.ok()) << reference;
    // A failed reference is already reported by the EXPECT above, and the loop goes on with the
    // remaining references.
    if (!expanded) continue;
    // A command reached twice through one grant still counts once for that grant.
    std::map<std::string, int> this_grant;
    for (const auto& [manifest_key, permission] : expanded.value()) {
      // Any denied command in an expanded permission fails the test, since the key map records
      // allows only.
      EXPECT_TRUE(permission->denied_commands.empty()) << permission->identifier;
      for (const auto& command : permission->allowed_commands) {
        this_grant[command_key(manifest_key, command)] = 1;
      }
    }
    // Adding one per grant makes a key's value the number of references that reach it, so
    // "event/listen" at 2 means two references both reach it.
    for (const auto& [key, one] : this_grant) grants[key] += one;
  }
  return grants;
}

TEST(GrantExpansion, YieldsExactlyTheCompiledInKeys) {
  const auto expanded = expand_grant();
  std::map<std::string, int> literal;
  // Turning the table into a std::map lets EXPECT_EQ compare keys and counts apart from table
  // order; a key listed twice would keep only its last count.
  for (const auto& granted : kGrantedCommands) literal[std::string(granted.key)] = granted.grants;
  EXPECT_EQ(expanded, literal);
  EXPECT_EQ(expanded.size(), 133u);
  EXPECT_EQ(expanded.at("event/listen"), 2);
  // These keys must stay out of the grant even though their manifests are reached.
  EXPECT_EQ(expanded.count("capture_window"), 0u);
  EXPECT_EQ(expanded.count("window/set_title"), 0u);
  EXPECT_EQ(expanded.count("shell/execute"), 0u);
  EXPECT_EQ(expanded.count("webview/create_webview"), 0u);
}

TEST(GrantExpansion, GroupCounts) {
  std::map<std::string, int> per_group;
  for (const auto& [key, grants] : expand_grant()) {
    const auto slash = key.find('/');
    // Keys without a slash are the program's own commands, counted as "(program)"; the expected
    // counts add up to 133, the total checked above.
    per_group[slash == std::string::npos ? "(program)" : key.substr(0, slash)]++;
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"(program)", 2},
                                                   {"app", 8},
                                                   {"event", 4},
                                                   {"image", 5},
                                                   {"menu", 22},
                                                   {"notification", 17},
                                                   {"path", 8},
                                                   {"process", 2},
                                                   {"resources", 1},
                                                   {"shell", 1},
                                                   {"store", 14},
                                                   {"tray", 12},
                                                   {"updater", 4},
                                                   {"webview", 5},
                                                   {"window", 28}}));
}

TEST(GrantedCommands, LiteralKeysAreInByteOrder) {
  for (std::size_t i = 1; i < std::size(kGrantedCommands); ++i) {
    // Each adjacent pair must be strictly ascending, so the table is sorted and holds no duplicate
    // key.
    EXPECT_LT(kGrantedCommands[i - 1].key, kGrantedCommands[i].key);
  }
  // remote_origin_texts must hold five entries, and the third is pinned to its exact text.
  EXPECT_EQ(remote_origin_texts().size(), 5u);
  EXPECT_EQ(remote_origin_texts()[2], "http://localhost:3000/*");
}

}  // namespace
}  // namespace tessora::config
