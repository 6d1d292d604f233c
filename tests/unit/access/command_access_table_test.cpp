// The table itself: key order, replacement on insert, the denied step, labels, shared patterns.
#include "access/command_access_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/command_gate.hpp"
#include "program_table_fixture.hpp"

namespace tessora {
namespace {

using testing::label;
using testing::local_entry;
using testing::program_entries;
using testing::remote_entry;

// Used only with URL texts that parse.
url::ParsedUrl page(std::string_view text) {
  return url::parse_url(text).value();
}

// Keys sort by bytes, not by insert order or locale. Uppercase "Z" (0x5A) precedes "_a" (0x5F),
// which precedes the lowercase keys, and the key starting with byte 0xC3 sorts last.
TEST(CommandAccessTable, IteratesKeysInByteOrderWhateverTheInsertOrder) {
  CommandAccessTable table;
  for (const char* key :
       {"store/get_store", "\xC3\xA9t\xC3\xA9", "store/get", "Z", "check_for_update", "_a"}) {
    // A first insert under a key hands back no previous list.
    EXPECT_FALSE(table.insert_entries(key, {local_entry()}).has_value());
  }
  std::vector<std::string> keys;
  for (const auto& [key, entries] : table.allowed_commands()) keys.push_back(key);
  const std::vector<std::string> expected = {
      "Z", "_a", "check_for_update", "store/get", "store/get_store", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(keys, expected);
}

// Replaces key "b"'s six-entry list with a one-entry list. It checks that the old list is
// returned, that the key count stays three, and that "b" keeps its place between its neighbours.
TEST(CommandAccessTable, SecondInsertReplacesTheListAndHandsTheOldOneBack) {
  CommandAccessTable table;
  table.insert_entries("a", {local_entry()});
  table.insert_entries("b", program_entries());
  table.insert_entries("c", {local_entry()});
  auto previous = table.insert_entries("b", {local_entry("other")});
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->size(), 6u);
  ASSERT_EQ(table.allowed_commands().size(), 3u);
  // "b" is second in byte order, so one step past begin reaches it.
  auto it = std::next(table.allowed_commands().begin());
  EXPECT_EQ(it->first, "b");
  ASSERT_EQ(it->second.size(), 1u);
  EXPECT_EQ(it->second[0].window_patterns[0].text(), "other");
}

// A local entry admits only local callers, and a remote entry only remote pages whose origin it
// matches; neither kind falls back to the other.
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

// The window patterns answer for the window's label and the webview patterns for the webview's,
// each for its own; an entry with neither admits nobody.
TEST(CommandAccessTable, LabelPatternsMatchTheirOwnLabel) {
  CommandAccessEntry both = local_entry("main");
  both.webview_patterns.push_back(label("panel-*"));
  CommandAccessEntry webview_only{LocalPages{}, {}, {label("panel-*")}, std::nullopt};
  CommandAccessEntry window_only = local_entry("main");
  CommandAccessEntry no_labels{LocalPages{}, {}, {}, std::nullopt};
  struct Case {
    std::string description;
    CommandAccessEntry entry;
    std::string window;
    std::string webview;
    bool admitted;
  };
  // In "webview pattern only, the window label fits it", the window "panel-1" fits "panel-*".
  // Webview patterns are only tried against the webview label "x", so the call is refused.
  const std::vector<Case> cases = {
      {"window pattern, window label", both, "main", "x", true},
      {"webview pattern, webview label", both, "other", "panel-1", true},
      {"neither label matches", both, "other", "x", false},
      {"webview pattern only, webview label", webview_only, "other", "panel-1", true},
      {"webview pattern only, the window label fits it", webview_only, "panel-1", "x", false},
      {"window pattern only, the webview label fits it", window_only, "other", "main", false},
      {"no label patterns, any labels", no_labels, "main", "main", false},
      {"no label patterns, empty labels", no_labels, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // A fresh table per case, holding only that case's entry under key "k", keeps the cases from
    // affecting each other.
    CommandAccessTable table;
    table.insert_entries("k", {c.entry});
    EXPECT_EQ(table.resolve_call("k", c.window, c.webview, CallerOrigin::local()).has_value(),
              c.admitted);
  }
}

// Any denied entry whose origin matches refuses the call, wherever it stands in the list: on both
// roads through the table, the one that hands the admitted entries over and the yes-or-no one
// that the shell's gate asks (through its remembered caller origins).
TEST(CommandAccessTable, DeniedEntryWithMatchingOriginRefusesFirst) {
  // The production origin pattern is built from the deployment's host, so the cases follow the
  // configured host.
  const std::string prod = "https://" + std::string(deployment::kProductionHost) + "/*";
  struct Case {
    std::string description;
    CommandAccessEntries denied;
    std::string caller;  // empty for the local pages
    bool admitted;
  };
  // The allowed list holds the program's six entries, so every caller here would be admitted
  // without the denied list. The denied list alone decides the outcome.
  const std::vector<Case> cases = {
      {"the local pages denied", {local_entry()}, "", false},
      {"the local pages denied, remote caller", {local_entry()}, "http://localhost:3000/", true},
      {"the matching entry first of two",
       {local_entry(), remote_entry("http://localhost:3000/*")},
       "",
       false},
      {"the matching entry second of two",
       {remote_entry("http://localhost:3000/*"), local_entry()},
       "",
       false},
      {"the matching entry last of three",
       {local_entry(), remote_entry(prod), remote_entry("http://localhost:3000/*")},
       "http://localhost:3000/x",
       false},
      {"denied whatever the window", {local_entry("elsewhere")}, "", false},
      {"no denied entry matches",
       {remote_entry(prod), remote_entry("http://localhost:3001/*")},
       "http://localhost:3000/",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    CommandAccessTable table;
    table.insert_entries("store/get", program_entries());
    table.insert_denied_entries("store/get", c.denied);
    const auto caller =
        c.caller.empty() ? CallerOrigin::local() : CallerOrigin::remote(page(c.caller));
    auto admitted = table.resolve_call("store/get", "main", "main", caller);
    ASSERT_EQ(admitted.has_value(), c.admitted);
    if (admitted) {
      // Exactly one of the six allowed entries fits each admitted caller.
      EXPECT_EQ(admitted->size(), 1u);
    }
    EXPECT_EQ(table.admits_call("store/get", "main", "main", caller), c.admitted);
    // The cache takes a page URL rather than a CallerOrigin, so the local case is written as the
    // local origin's index page.
    const std::string page_url =
        c.caller.empty() ? std::string(deployment::kLocalOrigin) + "/index.html" : c.caller;
    // A fresh cache per case keeps an origin remembered in an earlier case from deciding this one.
    CallerOriginCache origins;
    auto decision = origins.decide(table, "store/get", CommandCallSource{"main", "main", page_url});
    EXPECT_EQ(decision.ok(), c.admitted);
    if (!c.admitted) {
      ASSERT_FALSE(decision.ok());
      EXPECT_EQ(decision.error(), "Command store/get not allowed by ACL");
    }
  }
}

// The shared_ptr use count shows that resolving shares each entry's compiled pattern instead of
// compiling it again. The label patterns are separate copies, not references into the table.
TEST(CommandAccessTable, MatchedCopiesShareTheCompiledPatternAndOwnTheirLabels) {
  CommandAccessTable table;
  table.insert_entries("event/listen", program_entries(2));
  const auto& stored = table.allowed_commands().at("event/listen");
  const auto& stored_pattern = stored[1].remote_origin()->compiled();
  // Before any call, only the table holds the pattern.
  EXPECT_EQ(stored_pattern.use_count(), 1);
  {
    auto admitted = table.resolve_call(
        "event/listen", "main", "main",
        CallerOrigin::remote(page("https://" + std::string(deployment::kProductionHost) + "/")));
    ASSERT_TRUE(admitted.has_value());
    ASSERT_EQ(admitted->size(), 2u);
    EXPECT_EQ((*admitted)[0].remote_origin()->compiled().get(), stored_pattern.get());
    // The admitted copy holds a second reference for as long as it lives.
    EXPECT_EQ(stored_pattern.use_count(), 2);
    // Entries 2 and 8 were compiled separately, so each copy shares its own entry's pattern.
    EXPECT_NE((*admitted)[1].remote_origin()->compiled().get(), stored_pattern.get());
    EXPECT_NE(&(*admitted)[0].window_patterns[0], &stored[1].window_patterns[0]);
  }
  // Once the admitted list goes out of scope, the count is back to one, so the copies leave no
  // reference behind.
  EXPECT_EQ(stored_pattern.use_count(), 1);
}

}  // namespace
}  // namespace tessora
