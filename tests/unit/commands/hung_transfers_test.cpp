// Update checks and downloads whose server never answers, or answers a byte at a time, wait on
// the network without holding a thread of the task runtime: the other commands, a fresh check
// among them, go on answering, and the waiting ones answer as soon as their server gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "command_probe.hpp"
#include "fake_app.hpp"
#include "loopback_server.hpp"
#include "plugins/plugin_factories.hpp"
#include "scratch_folder.hpp"
#include "shell/commands/route_command.hpp"
#include "update_endpoint.hpp"

namespace tessora {
namespace {

using namespace std::chrono_literals;
using tessora::testing::FakeAppServices;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using tessora::testing::ReplyProbe;

constexpr std::size_t kHungChecks = 64;
constexpr std::size_t kTricklingDownloads = 4;
constexpr std::size_t kPackageLength = 100000;

// Holds its handlers until released: a server that keeps connections open and says nothing more.
class Gate {
 public:
  // Waits until released or `pause` has passed; answers whether it was released.
  bool wait(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, pause, [this] { return open_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Waits, bounded, for a condition that other threads bring about.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::size_t requests_to(const LoopbackServer& server, std::string_view target) {
  std::size_t count = 0;
  for (const auto& request : server.requests())
    if (request.target == target) ++count;
  return count;
}

class HungTransfersTest : public ::testing::Test {
 protected:
  void TearDown() override { gate_.release(); }

  std::shared_ptr<FakeAppServices> app_with_endpoint(const LoopbackServer& server) {
    auto services = std::make_shared<FakeAppServices>(runtime_);
    services->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server)}},
                                  {"pubkey", "unused"}};
    return services;
  }

  std::unique_ptr<ReplyProbe> call(const std::shared_ptr<FakeAppServices>& app,
                                   const char* command) {
    auto probe = std::make_unique<ReplyProbe>();
    EXPECT_TRUE(route_command(CommandCall(command, nullptr, ShellApp(app), probe->reply())));
    return probe;
  }

  // A store command, handed to the runtime the way the shell hands plugin calls.
  std::unique_ptr<ReplyProbe> store_call(const std::string& command, nlohmann::json arguments) {
    auto probe = std::make_unique<ReplyProbe>();
    arguments["path"] = "desk.json";
    CommandCall call("store/" + command, std::move(arguments), ShellApp(quiet_app_),
                     probe->reply());
    runtime_.start_task([store = store_.get(), command, call = std::move(call)]() mutable {
      store->handle_command(command, std::move(call));
    });
    return probe;
  }

  Gate gate_;
  // Accepts and never answers, until the gate opens; then closes the connection.
  LoopbackServer silent_{LoopbackTransport::Plain,
                         [this](const LoopbackRequest&, LoopbackConnection&) { gate_.wait(60s); }};
  // Announces a newer release whose package arrives a byte a second, until the gate opens.
  LoopbackServer trickle_{
      LoopbackTransport::Plain, [this](const LoopbackRequest& request, LoopbackConnection& c) {
        if (request.target == tessora::testing::kUpdatePath) {
          const std::string record = nlohmann::json{
              {"version", "0.5.0"},
              {"url", trickle_.origin() + "/pkg"},
              {"signature", "c2ln"}}.dump();
          c.send(http_response(200, "OK", {"Content-Length: " + std::to_string(record.size())},
                               record));
          return;
        }
        c.send(http_response(200, "OK", {"Content-Length: " + std::to_string(kPackageLength)}, ""));
        while (!gate_.wait(1s)) {
          if (!c.send("M")) return;
        }
      }};
  LoopbackServer working_{LoopbackTransport::Plain,
                          [](const LoopbackRequest&, LoopbackConnection& c) {
                            c.send(http_response(204, "No Content", {}, ""));
                          }};
  tessora::testing::ScratchFolder folder_{"tessora-hung"};
  // As many workers as the shell's own runtime gets on this machine.
  TaskRuntime runtime_;
  std::shared_ptr<FakeAppServices> quiet_app_ = std::make_shared<FakeAppServices>(runtime_);
  std::unique_ptr<ShellPlugin> store_ = create_store_plugin_in(folder_.path());
};

TEST_F(HungTransfersTest, WaitingTransfersLeaveTheRuntimeFreeAndAnswerWhenTheirServerCloses) {
  const auto hung_app = app_with_endpoint(silent_);
  const auto trickle_app = app_with_endpoint(trickle_);
  std::vector<std::unique_ptr<ReplyProbe>> checks;
  std::vector<std::unique_ptr<ReplyProbe>> downloads;
  for (std::size_t i = 0; i < kHungChecks; ++i)
    checks.push_back(call(hung_app, "check_for_update"));
  for (std::size_t i = 0; i < kTricklingDownloads; ++i) {
    downloads.push_back(call(trickle_app, "install_update_and_restart"));
  }
  // Every one of them is waiting on its server at the same time.
  ASSERT_TRUE(eventually([&] {
    return silent_.requests().size() == kHungChecks &&
           requests_to(trickle_, "/pkg") == kTricklingDownloads;
  })) << silent_.requests().size()
      << " checks and " << requests_to(trickle_, "/pkg") << " downloads reached their servers";

  // Meanwhile the store writes and reads, and a check against a working endpoint, answer.
  const auto write = store_call("set", {{"key", "visits"}, {"value", 7}});
  ASSERT_TRUE(write->wait().has_value()) << "the store write never answered";
  EXPECT_EQ(write->wait()->value(), "null");
  const auto read = store_call("get", {{"key", "visits"}});
  ASSERT_TRUE(read->wait().has_value()) << "the store read never answered";
  EXPECT_EQ(read->wait()->value(), "7");
  const auto fresh = call(app_with_endpoint(working_), "check_for_update");
  ASSERT_TRUE(fresh->wait().has_value()) << "the fresh check never answered";
  EXPECT_EQ(tessora::testing::describe(fresh->wait()), "ok: null");

  // The waiting ones are still waiting, and the trickle keeps reporting progress.
  for (const auto& check : checks) EXPECT_FALSE(check->sent());
  for (const auto& download : downloads) EXPECT_FALSE(download->sent());
  ASSERT_TRUE(eventually([&] { return trickle_app->events().size() >= kTricklingDownloads; }));

  gate_.release();
  const std::string check_error =
      "error sending request for url (" + silent_.origin() + tessora::testing::kUpdatePath + ")";
  for (const auto& check : checks) {
    EXPECT_EQ(tessora::testing::describe(check->wait()), "error: " + check_error);
  }
  const std::string download_error =
      "request or response body error for url (" + trickle_.origin() + "/pkg)";
  for (const auto& download : downloads) {
    EXPECT_EQ(tessora::testing::describe(download->wait()), "error: " + download_error);
  }
  for (const auto& event : trickle_app->events()) {
    EXPECT_EQ(event.event, "update-download-progress");
    EXPECT_EQ(event.payload["total"], kPackageLength);
  }
}

}  // namespace
}  // namespace tessora
