/*
 * Tests that the application context is built once from the fixture page assets and holds the
 * expected command access table, manifests, page API scripts, icons and wrapper-page policy. Most
 * tests share one context built in SetUpTestSuite and read it through context(). The free-standing
 * tests build their own context to steer the inputs: the icon size probe, a damaged icon file, or
 * a pattern that cannot compile. The death tests show how a failed start ends the process: with
 * the startup failure status, its report written out, and no exit-time handler run.
 */
#include "config/app_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/granted_commands.hpp"
#include "tessora/app_icon_resource.hpp"
#include "tessora/deployment.hpp"
#include "tessora/fixture_page_assets.hpp"
#include "thread_stack.hpp"
#include "url/parsed_url.hpp"

namespace tessora {
namespace {

// Size of the builder thread's stack, which create_app_context_or_exit is expected to request.
constexpr std::size_t kEightMiB = 8u * 1024u * 1024u;

using tessora::testing::own_stack_size;

// Shared by the tests: building the context runs 1,474 pattern compiles.
class AppContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // build_app_context runs on the test thread here; only create_app_context_or_exit moves the
    // build onto a thread of its own.
    context_ = new AppContext(build_app_context(fixtures::fixture_page_assets()));
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite; outside that window it dereferences a
  // null pointer.
  static const AppContext& context() { return *context_; }

 private:
  // One context for the whole suite, so the pattern compiles run once rather than once per test.
  static inline AppContext* context_ = nullptr;
};

TEST(CreateAppContext, BuildsOnItsOwnThreadWithAnEightMiBStack) {
  AppContextInputs inputs = default_app_context_inputs();
  std::size_t measured = 0;
  pthread_t builder{};
  // The icon size is asked for inside the assembly, so it reports the thread it runs on.
  inputs.icon_size = [&measured, &builder] {
    // own_stack_size reads the stack of whichever thread calls it. Calling it from this hook
    // therefore measures the builder thread, not the test thread.
    measured = own_stack_size();
    builder = pthread_self();
    return SystemIconSize{32, 32};
  };
  const AppContext context = create_app_context_or_exit(fixtures::fixture_page_assets(), inputs);
  EXPECT_EQ(measured, kEightMiB);
  // A different thread id proves the build did not run inline on the caller.
  EXPECT_FALSE(pthread_equal(builder, pthread_self()));
  // The same key count as the shared context, so building on the worker thread changes nothing in
  // the result.
  EXPECT_EQ(context.access.table().allowed_commands().size(), 133u);
}

TEST_F(AppContextTest, HoldsTheSixteenManifestsProgramFirst) {
  const ManifestMap& manifests = context().access.manifests();
  // ASSERT rather than EXPECT, because begin() below would be meaningless on an empty map.
  ASSERT_EQ(manifests.size(), 16u);
  EXPECT_EQ(manifests.begin()->first, "__app-acl__");
  // Nothing has been resolved yet, so the per-command scope cache starts empty.
  EXPECT_TRUE(context().access.command_scope_cache().empty());
}

TEST_F(AppContextTest, TableHas133KeysAnd804EntriesOfOneShape) {
  const CommandAccessTable& table = context().access.table();
  const CommandEntryMap& allowed = table.allowed_commands();
  ASSERT_EQ(allowed.size(), 133u);
  EXPECT_TRUE(table.denied_commands().empty());
  EXPECT_TRUE(table.command_scopes().empty());
  EXPECT_TRUE(table.own_commands_checked());

  const std::vector<std::string> remote = config::remote_origin_texts();
  std::size_t entries = 0;
  std::size_t origin_patterns = 0;
  std::size_t label_patterns = 0;
  // Walks the granted list in step with the map: one granted key per map key. This proves both the
  // key set and its order.
  auto granted = std::begin(config::kGrantedCommands);
  for (const auto& [key, list] : allowed) {
    SCOPED_TRACE(key);
    ASSERT_EQ(key, granted->key);  // byte order, as granted
    // event/listen is granted twice, so it has two blocks of six entries. That gives 132 keys × 6
    // + 12 = 804 entries, the total checked below.
    ASSERT_EQ(list.size(), key == "event/listen" ? 12u : 6u);
    // Lists are sized exactly, with no spare capacity left over from building.
    EXPECT_EQ(list.capacity(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CommandAccessEntry& entry = list[i];
      // Each block of six is one local entry followed by the five remote origins in order. For
      // example, i = 7 gives slot 1, which compares against remote[0].
      const std::size_t slot = i % 6;
      if (slot == 0) {
        EXPECT_TRUE(entry.is_local());
      } else {
        ASSERT_NE(entry.remote_origin(), nullptr);
        EXPECT_EQ(entry.remote_origin()->text(), remote[slot - 1]);
        ++origin_patterns;
      }
      ASSERT_EQ(entry.window_patterns.size(), 1u);
      EXPECT_EQ(entry.window_patterns[0].text(), "main");
      EXPECT_TRUE(entry.webview_patterns.empty());
      EXPECT_FALSE(entry.scope_key.has_value());
      label_patterns += entry.window_patterns.size();
    }
    entries += list.size();
    ++granted;
  }
  EXPECT_EQ(entries, 804u);
  // Five remote entries per block of six: 804 / 6 = 134 blocks, and 134 × 5 = 670.
  EXPECT_EQ(origin_patterns, 670u);
  EXPECT_EQ(label_patterns, 804u);
}

TEST_F(AppContextTest, EveryRemoteEntryCompiledItsOwnPattern) {
  const auto& listen = context().access.table().allowed_commands().at("event/listen");
  // The second grant's entries are built anew, not copies of the first's.
  for (std::size_t i = 1; i < 6; ++i) {
    // Different compiled() pointers show that the second grant built its own patterns instead of
    // sharing the first grant's.
    EXPECT_NE(listen[i].remote_origin()->compiled(), listen[i + 6].remote_origin()->compiled());
  }
  const auto& version = context().access.table().allowed_commands().at("app/version");
  EXPECT_NE(version[1].remote_origin()->compiled(), listen[1].remote_origin()->compiled());
}

TEST_F(AppContextTest, AdmitsGrantedCommandsFromTheMainWindowOfAllowedOrigins) {
  const CommandAccessTable& table = context().access.table();
  // Turns a page URL into a remote caller. A parse failure is reported, and the value() that
  // follows would then fail too.
  const auto remote = [](const std::string& url) {
    auto parsed = url::parse_url(url);
    EXPECT_TRUE(parsed.ok()) << url;
    return CallerOrigin::remote(std::move(parsed).value());
  };
  const std::string production = "https://" + std::string(deployment::kProductionHost);
  const std::string legacy = "https://" + std::string(deployment::kLegacyHost);

  struct Case {
    std::string key;
    std::string window;
    std::optional<std::string> page;  // none: a local page
    // Expected size of the resolved entry list. event/listen from a local page yields 2, one per
    // grant.
    std::size_t matched;              // 0: refused
  };
  // Refusals cover an unlisted localhost port, a bare loopback IP, plain http on the production
  // host, a window label differing only in case or by a suffix, and commands absent from the
  // table.
  const std::vector<Case> cases = {
      {"window/is_maximized", "main", std::nullopt, 1},
      {"event/listen", "main", std::nullopt, 2},
      {"check_for_update", "main", std::nullopt, 1},
      {"install_update_and_restart", "main", production + "/login?next=%2F#top", 1},
      {"check_for_update", "main", production + ":443/calendar", 1},
      {"check_for_update", "main", legacy + "/", 1},
      {"check_for_update", "main", "http://localhost:3000/", 1},
      {"check_for_update", "main", "http://localhost:3002/x", 1},
      {"check_for_update", "main", "http://localhost:3003/", 0},
      {"check_for_update", "main", "http://127.0.0.1:3000/", 0},
      {"check_for_update", "main", "http" + production.substr(5) + "/", 0},
      {"check_for_update", "Main", std::nullopt, 0},
      {"check_for_update", "main2", production + "/", 0},
      {"capture_window", "main", std::nullopt, 0},
      {"window/set_title", "main", std::nullopt, 0},
      {"shell/execute", "main", production + "/", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " in " + c.window + " from " + c.page.value_or("local"));
    const CallerOrigin caller = c.page ? remote(*c.page) : CallerOrigin::local();
    // The webview label is empty, and a null result means the call is refused.
    const auto matched = table.resolve_call(c.key, c.window, "", caller);
    EXPECT_EQ(matched ? matched->size() : 0u, c.matched);
  }
}

TEST_F(AppContextTest, CarriesConfigurationPackageAndSixPageApiSlots) {
  EXPECT_EQ(context().config.product_name, "Tessora");
  EXPECT_EQ(context().package.name, "Tessora");
  EXPECT_EQ(context().package.version.major, 0u);
  EXPECT_EQ(context().package.version.minor, 4u);
  EXPECT_EQ(context().package.version.patch, 28u);
  EXPECT_FALSE(context().app_icon.has_value());
  EXPECT_EQ(context().page_pattern, PagePattern::Plain);
  // One core script plus five plugin scripts.
  EXPECT_EQ(context().page_api_scripts.size(), 6u);
  EXPECT_EQ(context().page_assets.list_assets().size(),
            fixtures::fixture_page_assets().list_assets().size());
}

TEST_F(AppContextTest, PageApiScriptsComeCoreFirstThenThePlugins) {
  const auto& scripts = context().page_api_scripts;
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_THAT(std::string(scripts[0]), ::testing::HasSubstr("PageApi"));
  // Plugin names in the order their scripts follow the core one.
  const char* members[] = {"notification", "process", "shell", "store", "updater"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(members[i]);
    EXPECT_THAT(std::string(scripts[i + 1]), ::testing::HasSubstr(members[i]));
    // Each script must not also carry the next plugin's name. For example, i = 4 checks that the
    // updater script lacks "notification".
    EXPECT_THAT(std::string(scripts[i + 1]),
                ::testing::Not(::testing::HasSubstr(members[(i + 1) % 5])));
  }
}

TEST_F(AppContextTest, DefaultWindowIconComesFromTheEmbeddedResource) {
  ASSERT_FALSE(app_icon_resource().empty()) << "the program carries icons/icon.ico";
  ASSERT_TRUE(context().default_window_icon.has_value());
  EXPECT_EQ(context().default_window_icon->width, 32u);
  EXPECT_EQ(context().default_window_icon->height, 32u);
  // 32 × 32 pixels at four bytes each (RGBA) gives 4096 bytes.
  EXPECT_EQ(context().default_window_icon->rgba.size(), 32u * 32u * 4u);
}

TEST(BuildAppContext, AnIconThatDoesNotLoadLeavesTheFieldAbsentAndWarns) {
  AppContextInputs inputs = default_app_context_inputs();
  // A truncated icon file that the loader must reject.
  const std::vector<std::uint8_t> damaged = {0, 0, 1, 0, 1, 0, 32, 32};
  inputs.icon_file = damaged;
  std::vector<std::string> warnings;
  // Collects warnings instead of letting them go to the default sink.
  inputs.icon_warning = [&warnings](std::string_view text) { warnings.emplace_back(text); };
  const AppContext context = build_app_context(fixtures::fixture_page_assets(), inputs);
  EXPECT_FALSE(context.default_window_icon.has_value());
  // Exactly one warning, and it begins with the fixed prefix. The loader's own reason follows the
  // prefix and is not checked.
  EXPECT_THAT(warnings, ::testing::ElementsAre(::testing::StartsWith(
                            "failed to load the default window icon from the application icon "
                            "resource: ")));
}

TEST(BuildAppContext, ServesTheWrapperPageWithTheConfiguredPolicyAndBothHashes) {
  const AppContext context = build_app_context(fixtures::fixture_page_assets());
  // Request for the site root, which the assertion below ties to /index.html.
  auto response = serve_local_asset_request(context.page_assets, "/", deployment::kLocalOrigin,
                                            local_asset_serving(context.config));
  ASSERT_TRUE(response.ok());
  const auto hashes = context.page_assets.policy_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  ASSERT_EQ(response->headers.front().first, "Content-Security-Policy");
  // The header is the configured policy followed by the two page hashes, each set off by a single
  // space.
  EXPECT_EQ(response->headers.front().second, *context.config.app.security.content_security_policy +
                                                  " " + std::string(hashes[0].source) + " " +
                                                  std::string(hashes[1].source));
}

// A failed start leaves as every end of a run does: its reports out, no exit-time clean-up run
// (which would print after the report, past the end the expected text is anchored to).
void announce_clean_up() {
  // Written with write() rather than stdio so it reaches stderr at once, with no buffer to flush.
  static const char kText[] = "exit-time clean-up ran\n";
  // sizeof counts the trailing NUL, so one byte is taken off.
  static_cast<void>(write(STDERR_FILENO, kText, sizeof kText - 1));
}

TEST(CreateAppContextDeathTest, AFailingPatternCompileEndsTheProcessWith101) {
  AppContextInputs inputs = default_app_context_inputs();
  inputs.remote_origins.back() = "localhost/*";  // no scheme: cannot compile
  // The atexit handler is registered inside the death-test child, so only that process would print
  // it. The trailing \n$ would then fail the match.
  EXPECT_EXIT(
      {
        std::atexit(announce_clean_up);
        (void)create_app_context_or_exit(fixtures::fixture_page_assets(), inputs);
      },
      ::testing::ExitedWithCode(kStartupFailureStatus),
      "thread 'tessora-context' failed: failed to compile origin pattern \"localhost/\\*\": "
      ".*\nthe generated application context failed during its creation\n$");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

std::size_t mapped_bytes() {
  // VmSize is given in kB, so it is multiplied by 1024. If the line is missing the result is 0,
  // which leaves a 1 MiB limit below.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024u;
  }
  return 0;
}

void leave_less_address_space_than_the_stack_needs() {
  // Only 1 MiB of headroom over what is already mapped, less than the 8 MiB stack the builder
  // thread asks for.
  const rlim_t limit = mapped_bytes() + 1024u * 1024u;
  rlimit cap{};
  cap.rlim_cur = limit;
  cap.rlim_max = limit;
  setrlimit(RLIMIT_AS, &cap);
}

TEST(CreateAppContextDeathTest, ARefusedThreadEndsTheProcessWith101) {
  // The address-space cap would also starve the sanitizer's own mappings.
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
  // The pattern is anchored at both ends. It names thread 'main' because the builder thread was
  // never created, and it allows no text after the report.
  EXPECT_EXIT(
      {
        std::atexit(announce_clean_up);
        leave_less_address_space_than_the_stack_needs();
        (void)create_app_context_or_exit(fixtures::fixture_page_assets());
      },
      ::testing::ExitedWithCode(kStartupFailureStatus),
      "^thread 'main' failed at .*: unable to create thread with 8MiB stack: "
      "Resource temporarily unavailable\n$");
}

}  // namespace
}  // namespace tessora
