/*
 * These tests check the link filter and the shell, process and updater plugins. Each command goes
 * through call, so a plugin's reply must arrive before handle_command returns. The shell plugin
 * gets a launcher lambda that records every URL it is handed, which shows which links got past the
 * filter. The process plugin's exits and restarts land in RecordingApp instead of ending the test
 * process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/open_link.hpp"
#include "plugins/plugin_factories.hpp"

namespace tessora {
namespace {

using testing_support::call;
using testing_support::make_app;

TEST(OpenLink, OnlyBrowserMailAndPhoneAddressesOpen) {
  struct Case {
    const char* address;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/help", true},
      {"http://localhost:3000/x", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:front@salon.example", true},
      {"tel:+4930123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"smb://share/x", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {" https://example.com", false},
      {"https://example.com/\nfile:///x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto link = checked_link(c.address);
    EXPECT_EQ(link.ok(), c.opens) << c.address;
  }
  // The refusal names the rejected scheme with its colon and lists the four schemes that do open.
  EXPECT_EQ(checked_link("file:///etc/passwd").error(),
            "opening \"file:\" addresses is not allowed: only http, https, mailto and tel links "
            "open");
}

TEST(ShellPlugin, OpensAllowedLinksThroughTheLauncher) {
  std::vector<std::string> launched;
  // Any URL containing "fail" makes the launcher return an error. The plugin hands that text back
  // unchanged as its reply error.
  auto plugin = create_shell_plugin_with([&](const std::string& url) -> Result<void, std::string> {
    launched.push_back(url);
    if (url.find("fail") != std::string::npos) return Err{std::string("cannot open " + url)};
    return {};
  });
  auto app = make_app();
  // Replies come back as serialized JSON, so a successful open with no result reads as the text
  // "null".
  EXPECT_EQ(call(*plugin, app, "open", {{"path", "https://example.com"}}).value(), "null");
  EXPECT_FALSE(call(*plugin, app, "open", {{"path", "file:///etc/passwd"}}).ok());
  EXPECT_EQ(call(*plugin, app, "open", {{"path", "https://fail.example"}}).error(),
            "cannot open https://fail.example");
  EXPECT_EQ(call(*plugin, app, "open", nlohmann::json::object()).error(),
            "shell/open needs a \"path\"");
  // Commands this plugin does not serve get a "not supported on this platform" error, not an
  // unknown-command error.
  EXPECT_EQ(call(*plugin, app, "execute", {{"program", "sh"}}).error(),
            "shell/execute is not supported on this platform");
  // The file link and the call missing "path" were stopped before the launcher, so only two URLs
  // reached it.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com", "https://fail.example"}));
}

TEST(ProcessPlugin, ExitsAndRestartsTheApplication) {
  auto plugin = create_process_plugin();
  auto app = make_app();
  // An explicit code of 3 is recorded as given, and an exit with no code records 0. A string "3"
  // is refused without exiting, which is why exit_statuses ends up as {3, 0}.
  EXPECT_EQ(call(*plugin, app, "exit", {{"code", 3}}).value(), "null");
  EXPECT_EQ(call(*plugin, app, "exit", nlohmann::json::object()).value(), "null");
  EXPECT_FALSE(call(*plugin, app, "exit", {{"code", "3"}}).ok());
  EXPECT_EQ(call(*plugin, app, "restart", nullptr).value(), "null");
  EXPECT_EQ(app->exit_statuses, (std::vector<int>{3, 0}));
  EXPECT_EQ(app->restarts, 1);
}

TEST(UpdaterPlugin, ChecksItsSettingsAndServesOnlyPages) {
  auto app = make_app();
  const nlohmann::json good = {{"endpoints", {"https://app.example/api/desktop/update"}},
                               {"pubkey", "a2V5"}};
  EXPECT_TRUE(create_updater_plugin()->initialize(ShellApp(app), good).ok());
  EXPECT_TRUE(create_updater_plugin()->initialize(ShellApp(app), nullptr).ok());
  // Each bad value breaks one rule that the good settings keep: settings must be an object,
  // endpoints an array of strings, and pubkey a string.
  for (const nlohmann::json& bad :
       {nlohmann::json("x"), nlohmann::json({{"endpoints", "u"}}),
        nlohmann::json({{"endpoints", {1}}}), nlohmann::json({{"pubkey", 5}})}) {
    EXPECT_FALSE(create_updater_plugin()->initialize(ShellApp(app), bad).ok()) << bad.dump();
  }
  // Found updates are held for the calling page, so a call that comes from no page is refused
  // before anything is asked of the network; names outside the group stay unserved.
  auto plugin = create_updater_plugin();
  EXPECT_EQ(call(*plugin, app, "check", nullptr).error(),
            "updater/check can only be called from a page");
  EXPECT_EQ(call(*plugin, app, "download", {{"rid", 1}}).error(),
            "updater/download can only be called from a page");
  EXPECT_EQ(call(*plugin, app, "relaunch", nullptr).error(),
            "updater/relaunch is not supported on this platform");
}

}  // namespace
}  // namespace tessora
