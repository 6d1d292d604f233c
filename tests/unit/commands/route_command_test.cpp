/*
 * Tests how shell commands are picked by name and started. match_command_name must accept only
 * exact byte-for-byte names. find_command must compare every entry of a table whose names share
 * one length. route_command must decline unknown names without replying, and must answer a known
 * name exactly once from a task of its own. Each test builds its calls through the fixture's
 * call(), which pairs a ShellApp over shared fake services with a ReplyProbe that catches the
 * single reply.
 */
#include "shell/commands/route_command.hpp"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>

#include "command_probe.hpp"
#include "fake_app.hpp"
#include "loopback_server.hpp"
#include "update_endpoint.hpp"

namespace tessora {
namespace {

using tessora::testing::FakeAppServices;
using tessora::testing::ReplyProbe;

// One TaskRuntime and one set of fake services are shared by every call of a test, so settings
// written to services_ before routing are what the commands see.
class RouteCommandTest : public ::testing::Test {
 protected:
  // Arguments default to JSON null. The probe's reply() is the only way the command can answer,
  // which is what lets the tests count deliveries.
  CommandCall call(const std::string& name, const ReplyProbe& probe,
                   nlohmann::json arguments = nullptr) {
    return CommandCall(name, std::move(arguments), ShellApp(services_), probe.reply());
  }

  // Declared before services_ so that it is constructed first: services_ is built from runtime_ in
  // its initializer, and members are initialized in declaration order. It is built with 2; the
  // side-by-side test needs two calls in flight at once.
  TaskRuntime runtime_{2};
  std::shared_ptr<FakeAppServices> services_ = std::make_shared<FakeAppServices>(runtime_);
};

TEST_F(RouteCommandTest, MatchesOnlyTheExactNames) {
  // Built with an explicit length so that the trailing NUL is kept, giving 17 bytes. A const char*
  // constructor would stop at the NUL and yield the valid 16-byte name, so this case checks that
  // the match uses the full length rather than C-string comparison.
  const std::string nul_inside("check_for_update\0", 17);
  // Near misses cover each position: the last byte, an inner byte, the first byte's case, blanks
  // on either side, one byte short, one byte long, empty, and a slash-qualified name.
  const std::vector<std::pair<std::string, std::optional<ProgramCommand>>> cases = {
      {"capture_window", ProgramCommand::CaptureWindow},
      {"install_update_and_restart", ProgramCommand::InstallUpdateAndRestart},
      {"check_for_update", ProgramCommand::CheckForUpdate},
      {"check_for_updatE", std::nullopt},   // 16 bytes, the last one off
      {"check-for_update", std::nullopt},   // 16 bytes, one inside off
      {"Check_for_update", std::nullopt},   // capital first letter
      {"check_for_update ", std::nullopt},  // trailing blank
      {" check_for_update", std::nullopt},
      {"check_for_updat", std::nullopt},
      {nul_inside, std::nullopt},
      {"capture_windoW", std::nullopt},
      {"install_update_and_restarts", std::nullopt},
      {"", std::nullopt},
      {"updater/check", std::nullopt},
  };
  // The name is streamed in quotes so that blanks and the embedded NUL stay visible in a failure
  // message.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(match_command_name(name), expected) << "'" << name << "'";
  }
}

TEST_F(RouteCommandTest, NamesOfEqualLengthAreAllCompared) {
  // A table whose names share a length: a name must be found whichever of them it is.
  constexpr std::array<NamedCommand, 3> table{{
      {"check_a", ProgramCommand::CaptureWindow},
      {"check_b", ProgramCommand::CheckForUpdate},
      {"check_c", ProgramCommand::InstallUpdateAndRestart},
  }};
  // "check_" is a prefix of every entry, so a prefix comparison would wrongly accept it.
  const std::vector<std::pair<std::string, std::optional<ProgramCommand>>> cases = {
      {"check_a", ProgramCommand::CaptureWindow},
      {"check_b", ProgramCommand::CheckForUpdate},
      {"check_c", ProgramCommand::InstallUpdateAndRestart},
      {"check_d", std::nullopt},
      {"check_", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(find_command(table, name), expected) << "'" << name << "'";
  }
}

TEST_F(RouteCommandTest, UnknownNamesAreDeclinedWithoutAReply) {
  for (const char* name : {"check_for_updatE", "Check_for_update", "check_for_update ", "nope"}) {
    ReplyProbe probe;
    // False means the router did not take the call, so the caller still owns it.
    EXPECT_FALSE(route_command(call(name, probe))) << name;
    // A declined call must not consume the reply; otherwise a later handler could not answer it.
    EXPECT_FALSE(probe.sent()) << name;
  }
}

TEST_F(RouteCommandTest, KnownNamesRunTheirCommandAsATaskWithOneReply) {
  // Without endpoints both update commands end at the client with the configuration's error,
  // which shows that the right command ran in its own task.
  services_->updater_settings = nlohmann::json::object();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"capture_window", "capture_window is only implemented on macOS"},
      {"check_for_update", "Updater does not have any endpoints set."},
      {"install_update_and_restart", "Updater does not have any endpoints set."},
  };
  for (const auto& [name, text] : cases) {
    ReplyProbe probe;
    // The extra "ignored" argument must not change the outcome. route_command returns true at
    // once, and the reply comes later from the task.
    EXPECT_TRUE(route_command(call(name, probe, {{"ignored", true}}))) << name;
    const auto reply = probe.wait();
    ASSERT_TRUE(reply.has_value()) << name;
    ASSERT_FALSE(reply->ok()) << name;
    EXPECT_EQ(reply->error(), text);
    // Exactly one delivery: a second reply would reach the client as a duplicate answer.
    EXPECT_EQ(probe.deliveries(), 1);
  }
  // Failing before any network work must emit no events.
  EXPECT_TRUE(services_->events().empty());
}

TEST_F(RouteCommandTest, TwoQuickCallsRunSideBySideWithIndependentReplies) {
  // The endpoint holds the first request until the second has arrived, then answers one with a
  // release and the other with nothing: both calls must be in flight at once.
  std::mutex mutex;
  std::condition_variable arrived;
  int requests = 0;
  tessora::testing::LoopbackServer server(
      tessora::testing::LoopbackTransport::Plain,
      [&](const tessora::testing::LoopbackRequest&, tessora::testing::LoopbackConnection& c) {
        // Arrival order, 1 or 2, counted under the mutex; it decides which answer this request
        // gets.
        int mine = 0;
        {
          std::unique_lock lock(mutex);
          mine = ++requests;
          arrived.notify_all();
          // Holds the first request until the second arrives, proving both are in flight. The
          // 20-second bound keeps a serialized router from hanging the test forever.
          arrived.wait_for(lock, std::chrono::seconds(20), [&] { return requests == 2; });
        }
        const std::string body =
            R"({"version": "0.9.0", "url": "https://x/y", "signature": "c2ln"})";
        // The first arrival gets a release newer than the current version; the second gets 204,
        // which the command reports as "null".
        c.send(mine == 1 ? tessora::testing::http_response(
                               200, "OK", {"Content-Length: " + std::to_string(body.size())}, body)
                         : tessora::testing::http_response(204, "No Content", {}, ""));
      });
  services_->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server)}}};

  ReplyProbe first;
  ReplyProbe second;
  // Both calls are routed before either is waited on; a router that ran commands inline would
  // block here on the held first request.
  EXPECT_TRUE(route_command(call("check_for_update", first)));
  EXPECT_TRUE(route_command(call("check_for_update", second)));
  const auto a = first.wait();
  const auto b = second.wait();
  ASSERT_TRUE(a && a->ok()) << tessora::testing::describe(a);
  ASSERT_TRUE(b && b->ok()) << tessora::testing::describe(b);
  std::vector<std::string> answers = {a->value(), b->value()};
  // Which probe got which answer depends on arrival order, so the answers are sorted: "null" sorts
  // before the object because 'n' (0x6E) is less than '{' (0x7B).
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers,
            (std::vector<std::string>{
                "null",
                R"({"available":true,"version":"0.9.0","current_version":"0.4.28","body":null})"}));
  EXPECT_EQ(first.deliveries(), 1);
  EXPECT_EQ(second.deliveries(), 1);
  // Both requests reached the server, so neither call was answered from a shared result.
  EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace tessora
