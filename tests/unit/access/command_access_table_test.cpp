// The table itself: key order, replacement on insert, the denied step, labels, shared patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/command_access_table.hpp"
#include "program_table_fixture.hpp"

namespace tessora {
namespace {

using testing::label;
using testing::local_entry;
using testing::program_entries;
using testing::remote_entry;

url::ParsedUrl page(std::string_view text) { return url::parse_url(text).value(); }

TEST(CommandAccessTable, IteratesKeysInByteOrderWhateverTheInsertOrder) {
  CommandAccessTable table;
  for (const char* key : {"store/get_store", "\xC3\xA9t\xC3\xA9", "store/get", "Z", "check_for_update", "_a"}) {
    EXPECT_FALSE(table.insert_entries(key, {local_entry()}).has_value());
  }
  std::vector<std::string> keys;
  for (const auto& [key, entries] : table.allowed_commands()) keys.push_back(key);
  const std::vector<std::string> expected = {"Z", "_a", "check_for_update", "store/get", "store/get_store",
                                             "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(keys, expected);
}

TEST(CommandAccessTable, SecondInsertReplacesTheListAndHandsTheOldOneBack) {
  CommandAccessTable table;
  table.insert_entries("a", {local_entry()});
  table.insert_entries("b", program_entries());
  table.insert_entries("c", {local_entry()});
  auto previous = table.insert_entries("b", {local_entry("other")});
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->size(), 6u);
  ASSERT_EQ(table.allowed_commands().size(), 3u);
  auto it = std::next(table.allowed_commands().begin());
  EXPECT_EQ(it->first, "b");
  ASSERT_EQ(it->second.size(), 1u);
  EXPECT_EQ(it->second[0].window_patterns[0].text(), "other");
}

TEST(CommandAccessTable, LocalAndRemoteEntriesNeverCrossOver) {
  CommandAccessTable table;
  table.insert_entries("only-local", {local_entry()});
  table.insert_entries("only-remote", {remote_entry("https://app.example/*")});
  const auto local = CallerOrigin::local();
  const auto remote = CallerOrigin::remote(page("https://app.example/"));
  EXPECT_TRUE(table.resolve_call("only-local", "main", "main", local).has_value());
  EXPECT_FALSE(table.resolve_call("only-local", "main", "main", remote).has_value());
  EXPECT_TRUE(table.resolve_call("only-remote", "main", "main", remote).has_value());
  EXPECT_FALSE(table.resolve_call("only-remote", "main", "main", local).has_value());
}

TEST(CommandAccessTable, WebviewPatternsAdmitBesideWindowPatterns) {
  CommandAccessTable table;
  CommandAccessEntry entry = local_entry("main");
  entry.webview_patterns.push_back(label("panel-*"));
  table.insert_entries("k", {entry});
  const auto local = CallerOrigin::local();
  EXPECT_TRUE(table.resolve_call("k", "main", "x", local).has_value());
  EXPECT_TRUE(table.resolve_call("k", "other", "panel-1", local).has_value());
  EXPECT_FALSE(table.resolve_call("k", "other", "x", local).has_value());
}

TEST(CommandAccessTable, DeniedEntryWithMatchingOriginRefusesFirst) {
  CommandAccessTable table;
  table.insert_entries("store/get", program_entries());
  table.insert_denied_entries("store/get", {local_entry()});
  EXPECT_FALSE(table.resolve_call("store/get", "main", "main", CallerOrigin::local()).has_value());
  const auto remote = CallerOrigin::remote(page("http://localhost:3000/"));
  auto admitted = table.resolve_call("store/get", "main", "main", remote);
  ASSERT_TRUE(admitted.has_value());
  EXPECT_EQ(admitted->size(), 1u);
}

TEST(CommandAccessTable, MatchedCopiesShareTheCompiledPatternAndOwnTheirLabels) {
  CommandAccessTable table;
  table.insert_entries("event/listen", program_entries(2));
  const auto& stored = table.allowed_commands().at("event/listen");
  const auto& stored_pattern = stored[1].remote_origin()->compiled();
  EXPECT_EQ(stored_pattern.use_count(), 1);
  {
    auto admitted = table.resolve_call("event/listen", "main", "main",
                                       CallerOrigin::remote(page("https://" + std::string(deployment::kProductionHost) + "/")));
    ASSERT_TRUE(admitted.has_value());
    ASSERT_EQ(admitted->size(), 2u);
    EXPECT_EQ((*admitted)[0].remote_origin()->compiled().get(), stored_pattern.get());
    EXPECT_EQ(stored_pattern.use_count(), 2);
    // Entries 2 and 8 were compiled separately, so each copy shares its own entry's pattern.
    EXPECT_NE((*admitted)[1].remote_origin()->compiled().get(), stored_pattern.get());
    EXPECT_NE(&(*admitted)[0].window_patterns[0], &stored[1].window_patterns[0]);
  }
  EXPECT_EQ(stored_pattern.use_count(), 1);
}

}  // namespace
}  // namespace tessora
