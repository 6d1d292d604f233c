// The command gate over a table shaped like the program's: who may call what, from where.
#include "access/command_gate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "program_table_fixture.hpp"

namespace tessora {
namespace {

using testing::program_table;

// The local page is the local origin's index page, and both hosts come from the deployment
// constants, so the cases track them.
const std::string kLocalPage = std::string(deployment::kLocalOrigin) + "/index.html";
const std::string kProd = std::string(deployment::kProductionHost);
const std::string kLegacy = std::string(deployment::kLegacyHost);

// One question put to the gate, together with the answer the program's table must give.
struct GateCase {
  std::string description;
  std::string key;
  std::string window;
  std::string page_url;
  // Positions (1-based, in the key's list) of the admitted entries; empty means refused.
  std::vector<std::size_t> admitted;
};

// Which entry of the program's list an admitted copy came from: its origin text, or "local".
std::string origin_name(const CommandAccessEntry& entry) {
  return entry.is_local() ? "local" : entry.remote_origin()->text();
}

// Maps 1-based positions to the origin names of the fixture's twelve entries, its six entries
// listed twice. For example, {2, 8} gives the production origin twice.
std::vector<std::string> expected_names(const std::vector<std::size_t>& positions) {
  const CommandAccessEntries twelve = testing::program_entries(2);
  std::vector<std::string> names;
  for (std::size_t p : positions) names.push_back(origin_name(twelve.at(p - 1)));
  return names;
}

// Positions follow the fixture's order: 1 local, 2 production host, 3 legacy host, and 4 to 6
// localhost ports 3000 to 3002. Only event/listen reaches positions past six, because it holds the
// list twice.
std::vector<GateCase> gate_cases() {
  // Admitted cases show the normalisation a page URL gets: capitals in scheme and host, an
  // explicit :443, user info, and query or fragment. Refused cases are near misses: another scheme
  // or port, sub-domains, the host hidden in user info or as a prefix, a backslash ending the
  // host, labels differing in case or length, unparsable text, and the local host over http.
  return {
      {"local page, main window", "window/is_maximized", "main", kLocalPage, {1}},
      {"local page with query and fragment",
       "check_for_update",
       "main",
       kLocalPage + "?a=1#x",
       {1}},
      {"event/listen holds the six entries twice", "event/listen", "main", kLocalPage, {1, 7}},
      {"production host, any path", "check_for_update", "main", "https://" + kProd + "/login", {2}},
      {"production host with query and fragment",
       "store/get",
       "main",
       "https://" + kProd + "/a/b?c=d#e",
       {2}},
      {"production host, default port written out",
       "check_for_update",
       "main",
       "https://" + kProd + ":443/",
       {2}},
      {"production host in capitals", "check_for_update", "main", "HTTPS://" + kProd + "/", {2}},
      {"user info before the production host",
       "check_for_update",
       "main",
       "https://user:pw@" + kProd + "/",
       {2}},
      {"event/listen from a remote origin",
       "event/listen",
       "main",
       "https://" + kProd + "/",
       {2, 8}},
      {"legacy host", "install_update_and_restart", "main", "https://" + kLegacy + "/x", {3}},
      {"localhost 3000", "check_for_update", "main", "http://localhost:3000/login", {4}},
      {"localhost 3001", "check_for_update", "main", "http://localhost:3001/", {5}},
      {"localhost 3002", "check_for_update", "main", "http://localhost:3002/?q", {6}},
      {"production host over http", "check_for_update", "main", "http://" + kProd + "/", {}},
      {"production host on another port",
       "check_for_update",
       "main",
       "https://" + kProd + ":8443/",
       {}},
      {"sub-domain of the production host",
       "check_for_update",
       "main",
       "https://www." + kProd + "/",
       {}},
      {"legacy host over http", "check_for_update", "main", "http://" + kLegacy + "/", {}},
      {"legacy host on another port",
       "check_for_update",
       "main",
       "https://" + kLegacy + ":444/",
       {}},
      {"sub-domain of the legacy host",
       "check_for_update",
       "main",
       "https://a." + kLegacy + "/",
       {}},
      {"localhost 3000 over https", "check_for_update", "main", "https://localhost:3000/", {}},
      {"localhost 3003", "check_for_update", "main", "http://localhost:3003/", {}},
      {"localhost on port 80", "check_for_update", "main", "http://localhost/", {}},
      {"IPv4 loopback for localhost", "check_for_update", "main", "http://127.0.0.1:3000/", {}},
      {"window label in other case", "check_for_update", "Main", kLocalPage, {}},
      {"window label with characters added",
       "check_for_update",
       "main2",
       "https://" + kProd + "/",
       {}},
      {"empty window label", "check_for_update", "", kLocalPage, {}},
      {"capture_window has no key", "capture_window", "main", kLocalPage, {}},
      {"a command no grant names", "window/set_title", "main", kLocalPage, {}},
      {"key compared byte for byte", "Store/get", "main", kLocalPage, {}},
      {"backslash before an at sign",
       "check_for_update",
       "main",
       "https://evil.example\\@" + kProd + "/",
       {}},
      {"production host as user info",
       "check_for_update",
       "main",
       "https://" + kProd + "@evil.example/",
       {}},
      {"production host as a prefix",
       "check_for_update",
       "main",
       "https://" + kProd + ".evil.example/",
       {}},
      {"page URL that does not parse",
       "check_for_update",
       "main",
       "https://exa mple.com:99999/",
       {}},
      {"not a URL at all", "check_for_update", "main", "main", {}},
      {"local host over http is remote",
       "check_for_update",
       "main",
       "http://" + std::string(deployment::kLocalHost) + "/index.html",
       {}},
      {"local scheme, other host",
       "check_for_update",
       "main",
       std::string(deployment::kLocalScheme) + "://evil.localhost/",
       {}},
  };
}

// The shell's gate keeps one cache for all calls: run every case through it twice, so that each
// case meets both a cache that holds another page's origin and one that holds its own.
TEST(CommandGate, RememberedCallerOriginsDecideAsTheUrlTextDoes) {
  const CommandAccessTable table = program_table();
  // Only the local scheme is served here, so only pages on that scheme's own localhost host count
  // as local.
  static constexpr std::array<std::string_view, 1> kServed{deployment::kLocalScheme};
  CallerOriginCache origins(kServed);
  // The second round starts with the cache already filled by the first, so cached answers must
  // agree with fresh ones.
  for (int round = 0; round < 2; ++round) {
    for (const GateCase& c : gate_cases()) {
      SCOPED_TRACE(c.description + ": " + c.key + " from " + c.page_url + " in '" + c.window + "'");
      const CommandCallSource source{c.window, c.window, c.page_url};
      // Asking twice in a row makes the second answer come from a cache that has just seen this
      // same page.
      for (int repeat = 0; repeat < 2; ++repeat) {
        auto decision = origins.decide(table, c.key, source);
        if (c.admitted.empty()) {
          ASSERT_FALSE(decision.ok());
          EXPECT_EQ(decision.error(), "Command " + c.key + " not allowed by ACL");
        } else {
          EXPECT_TRUE(decision.ok()) << decision.error();
        }
      }
    }
  }
}

// With the own-commands flag off, a command with no key passes from local pages in any window. It
// does not pass from a remote page, and a core command like window/set_title still fails. Turning
// the flag back on refuses the unkeyed command again.
TEST(CommandGate, ProgramsOwnCommandsSkipAnUncheckedTableOnlyFromLocalPages) {
  CommandAccessTable table = program_table();
  table.set_own_commands_checked(false);
  CallerOriginCache origins;
  const std::string remote = "https://" + kProd + "/";
  EXPECT_TRUE(origins.decide(table, "capture_window", {"main", "main", kLocalPage}).ok());
  EXPECT_TRUE(origins.decide(table, "capture_window", {"other", "other", kLocalPage}).ok());
  EXPECT_FALSE(origins.decide(table, "capture_window", {"main", "main", remote}).ok());
  EXPECT_FALSE(origins.decide(table, "window/set_title", {"main", "main", kLocalPage}).ok());
  table.set_own_commands_checked(true);
  EXPECT_FALSE(origins.decide(table, "capture_window", {"main", "main", kLocalPage}).ok());
}

// decide_command_call hands the admitted entries over, so this test also checks which entries came
// back, by origin name and in order.
TEST(CommandGate, AdmitsExactlyTheProgramsOriginsInTheMainWindow) {
  const CommandAccessTable table = program_table();
  for (const GateCase& c : gate_cases()) {
    SCOPED_TRACE(c.description + ": " + c.key + " from " + c.page_url + " in '" + c.window + "'");
    auto decision =
        decide_command_call(table, c.key, CommandCallSource{c.window, c.window, c.page_url});
    if (c.admitted.empty()) {
      ASSERT_FALSE(decision.ok());
      EXPECT_EQ(decision.error(), "Command " + c.key + " not allowed by ACL");
      continue;
    }
    ASSERT_TRUE(decision.ok()) << decision.error();
    std::vector<std::string> got;
    for (const auto& entry : decision.value()) got.push_back(origin_name(entry));
    // For event/listen from the production host, both sides hold the production origin text twice,
    // from positions 2 and 8.
    EXPECT_EQ(got, expected_names(c.admitted));
  }
}

// The window's label is matched by the window patterns and the webview's by the webview patterns,
// each for its own, on the gate's road with remembered origins and on the one that hands the
// entries over. Each case gives the two labels differently.
TEST(CommandGate, WindowAndWebviewLabelsReachTheirOwnPatterns) {
  // The entry admits the window label "main" through its window pattern, or a webview label
  // fitting "panel-*" through its webview pattern.
  CommandAccessEntry entry = testing::local_entry("main");
  entry.webview_patterns.push_back(testing::label("panel-*"));
  CommandAccessTable table;
  table.insert_entries("window/is_maximized", {entry});
  table.set_own_commands_checked(true);
  struct Case {
    std::string window;
    std::string webview;
    bool admitted;
  };
  // For window "panel-1" with webview "main", each label fits only the other kind's pattern, so
  // the call is refused.
  const std::vector<Case> cases = {
      {"main", "side", true},     {"side", "panel-1", true}, {"panel-1", "main", false},
      {"panel-1", "side", false}, {"side", "main", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("window '" + c.window + "', webview '" + c.webview + "'");
    const CommandCallSource source{c.window, c.webview, kLocalPage};
    // A fresh cache per case keeps remembered origins from carrying over between label pairs.
    CallerOriginCache origins;
    auto remembered = origins.decide(table, "window/is_maximized", source);
    EXPECT_EQ(remembered.ok(), c.admitted);
    auto decided = decide_command_call(table, "window/is_maximized", source);
    EXPECT_EQ(decided.ok(), c.admitted);
    if (!c.admitted) {
      ASSERT_FALSE(remembered.ok());
      EXPECT_EQ(remembered.error(), "Command window/is_maximized not allowed by ACL");
    }
  }
}

// A served scheme's page is local only when its host is that scheme's own "<scheme>.localhost"
// name. Another host, or the same host over https, is remote. The program's own local page stays
// local even with only "asset" listed.
TEST(CommandGate, ServedSchemeWithItsOwnLocalhostNameIsLocal) {
  const std::string_view served[] = {"asset"};
  struct Case {
    std::string page;
    bool local;
  };
  const std::vector<Case> cases = {
      {"asset://asset.localhost/a.png", true},
      {"asset://other.localhost/", false},
      {"https://asset.localhost/", false},
      {kLocalPage, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    auto origin = caller_origin_of(c.page, served);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->is_local(), c.local);
  }
  // A text that does not parse yields no origin at all, not a remote one; this call uses the
  // default served schemes.
  EXPECT_FALSE(caller_origin_of("::not a url").has_value());
}

TEST(CommandGate, OwnCommandsSkipTheTableForLocalPagesOnlyWhenTheFlagIsOff) {
  CommandAccessTable table = program_table();
  table.set_own_commands_checked(false);
  const std::string remote = "https://" + kProd + "/";
  // A program command without any key passes from the local pages, and only from there.
  auto local =
      decide_command_call(table, "capture_window", CommandCallSource{"main", "main", kLocalPage});
  ASSERT_TRUE(local.ok());
  // The call passes without any grant admitting it, so it hands back an empty list, and an empty
  // list is still a success.
  EXPECT_TRUE(local->empty());
  EXPECT_FALSE(
      decide_command_call(table, "capture_window", CommandCallSource{"main", "main", remote}).ok());
  // Plugin and core commands are checked whatever the flag says.
  EXPECT_FALSE(
      decide_command_call(table, "window/set_title", CommandCallSource{"main", "main", kLocalPage})
          .ok());

  table.set_own_commands_checked(true);
  auto refused =
      decide_command_call(table, "capture_window", CommandCallSource{"main", "main", kLocalPage});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Command capture_window not allowed by ACL");
}

}  // namespace
}  // namespace tessora
