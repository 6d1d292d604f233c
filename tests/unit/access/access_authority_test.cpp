// The access authority joins the manifests and the table and starts with empty scope caches.
#include "access/access_authority.hpp"

#include <gtest/gtest.h>

#include "program_table_fixture.hpp"

namespace tessora {
namespace {

// Builds two manifests and the program's table, moves them into create, and checks that nothing is
// lost or added on the way in and that both scope caches start empty.
TEST(AccessAuthority, CreateMovesManifestsAndTableInWithEmptyCaches) {
  ManifestMap manifests;
  PermissionManifest app;
  app.insert_permission("allow-check-for-update", Permission{std::nullopt,
                                                             "allow-check-for-update",
                                                             std::nullopt,
                                                             {"check_for_update"},
                                                             {},
                                                             std::nullopt,
                                                             std::nullopt,
                                                             std::nullopt});
  manifests.insert("core", PermissionManifest{});
  manifests.insert("__app-acl__", std::move(app));
  CommandAccessTable table = testing::program_table();

  const AccessAuthority authority = AccessAuthority::create(std::move(manifests), std::move(table));
  ASSERT_EQ(authority.manifests().size(), 2u);
  // The map iterates in key order, so "__app-acl__" comes before "core": '_' (0x5F) sorts below
  // 'c' (0x63).
  EXPECT_EQ(authority.manifests().begin()->first, "__app-acl__");
  EXPECT_TRUE(authority.table().own_commands_checked());
  EXPECT_EQ(authority.table().allowed_commands().size(), 6u);
  EXPECT_TRUE(authority.table().denied_commands().empty());
  EXPECT_TRUE(authority.command_scope_cache().empty());
  // The global cache's scopes are guarded by that cache's own lock, so the test holds the lock
  // while reading them.
  std::lock_guard<std::mutex> guard(authority.global_scope_cache().lock);
  EXPECT_TRUE(authority.global_scope_cache().scopes.empty());
}

// After a move the authority's table must still answer. event/listen from a local page in "main"
// admits two entries, because the fixture holds its local entry twice under that key.
TEST(AccessAuthority, ResolvesCallsThroughItsTableAfterBeingMoved) {
  AccessAuthority first = AccessAuthority::create(ManifestMap{}, testing::program_table());
  AccessAuthority moved = std::move(first);
  auto admitted = moved.table().resolve_call("event/listen", "main", "main", CallerOrigin::local());
  ASSERT_TRUE(admitted.has_value());
  EXPECT_EQ(admitted->size(), 2u);
}

}  // namespace
}  // namespace tessora
