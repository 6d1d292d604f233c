// The updater plugin's page commands against a loopback update server with real minisign
// signatures, beside the program's own update commands: the same texts and the same events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "command_probe.hpp"
#include "fake_app.hpp"
#include "hand_over_scene.hpp"
#include "loopback_server.hpp"
#include "plugins/plugin_factories.hpp"
#include "shell/commands/route_command.hpp"
#include "signing.hpp"
#include "update_endpoint.hpp"
#include "webkit/core_commands/resource_table.hpp"

namespace tessora {
namespace {

using tessora::testing::FakeAppServices;
using tessora::testing::http_response;
using tessora::testing::kUpdatePath;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using tessora::testing::ReplyProbe;
using ::testing::EndsWith;

// An installer by its first bytes, so the hand-over takes it.
const std::string kInstaller = "MZ" + std::string(5000, 'i') + "end";

// How a call ended: its reply, or the restart that follows a hand-over whose exit hook returned.
struct Ending {
  // Empty when the call ended with a restart instead of a reply.
  std::optional<CommandResult> reply;
  bool restarted = false;
  // One string for either outcome, so that a plugin ending and a program ending can be compared
  // directly, as the download_and_install test does.
  std::string describe() const {
    return restarted ? "restarted" : tessora::testing::describe(reply);
  }
};

// The test thread, the loopback server's handler, and the restart and exit hooks all share mutex_
// and changed_. Every field below that serve() or a hook reads is guarded by mutex_.
class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plugin is created once per test; use_fresh_app can replace the services it is called
    // with.
    plugin_ = create_updater_plugin();
    use_fresh_app();
  }

  // A handler held at the gate waits with no timeout, so the gate is opened before the server is
  // torn down.
  void TearDown() override { release_gate(); }

  // A new FakeAppServices starts with no events and no prepare-exit calls, which lets each case
  // read progress from index 0. The settings point at this fixture's TLS server and the scene's
  // public key.
  void use_fresh_app() {
    services_ = std::make_shared<FakeAppServices>(runtime_);
    services_->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server_)}},
                                   {"pubkey", keys_.public_key_base64()}};
    // Counts restarts and wakes call() and program_install(), which treat a new restart as the end
    // of a hand-over.
    services_->on_restart = [this] {
      std::lock_guard lock(mutex_);
      ++restarts_;
      changed_.notify_all();
    };
    // The scene's updater setup reports each exit code handed to it, in order.
    services_->updater_setup = scene_.updater_setup([this](int code) {
      std::lock_guard lock(mutex_);
      exit_codes_.push_back(code);
    });
  }

  // The server's release record: `package` signed for `version` (or under another comment).
  void publish_release(std::string_view package, std::string version = "0.5.0",
                       std::optional<std::string> trusted_comment = std::nullopt) {
    // The default trusted comment names the version; for "0.5.0" it is
    // "timestamp:1\tversion:0.5.0". Passing another comment gives a valid signature that names a
    // different version.
    const std::string signature = tessora::testing::signature_of(
        keys_, scratch_, package, trusted_comment.value_or("timestamp:1\tversion:" + version));
    std::lock_guard lock(mutex_);
    // The URL points back at this server, so the download is answered by serve()'s non-update
    // branch.
    release_ = nlohmann::json{{"version", version},
                              {"notes", "Faster calendar"},
                              {"pub_date", "2026-12-01T00:00:00Z"},
                              {"url", server_.origin() + "/pkg"},
                              {"signature", signature}}
                   .dump();
  }
  // An empty text makes serve() answer 204.
  void set_release_text(std::string text) {
    std::lock_guard lock(mutex_);
    release_ = std::move(text);
  }
  // What /pkg answers: status and body, "Content-Length" announcing `announced` bytes.
  void answer_download(int status, std::string reason, std::string body,
                       std::optional<std::size_t> announced = std::nullopt) {
    std::lock_guard lock(mutex_);
    download_status_ = status;
    download_reason_ = std::move(reason);
    download_body_ = std::move(body);
    // The announced length defaults to the body's size. A larger value, such as 100 for the
    // 25-byte "MZ only forty bytes of it", yields a body that ends too early.
    announced_ = announced.value_or(download_body_.size());
  }
  // Holds the next answers of `target` until release_gate().
  void close_gate(std::string target) {
    // Resets the waiting count, so wait_at_gate only sees requests held after this call.
    std::lock_guard lock(mutex_);
    gate_ = std::move(target);
    gate_open_ = false;
    gate_waiting_ = 0;
  }
  void wait_at_gate() {
    std::unique_lock lock(mutex_);
    // Waits up to 30 seconds for a handler to reach the gate.
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return gate_waiting_ > 0; });
    ASSERT_GT(gate_waiting_, 0) << "nothing reached the held request";
  }
  void release_gate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    changed_.notify_all();
  }

  // One page command of the plugin from the page that `table` serves.
  Ending call(const std::string& command, nlohmann::json arguments) {
    // A restart counted before this call must not be mistaken for this call's hand-over.
    int restarts_before = 0;
    {
      std::lock_guard lock(mutex_);
      restarts_before = restarts_;
    }
    ReplyProbe probe;
    // The command is passed bare, while the CommandCall is named "updater/<command>"; that full
    // name prefixes the argument errors the tests expect.
    plugin_->handle_command(
        command, CommandCall("updater/" + command, std::move(arguments), ShellApp(services_),
                             probe.reply(), current_page_resources(table_)));
    // The reply, or the restart that ends a successful hand-over (then no reply comes).
    for (int i = 0; i < 3000 && !probe.sent(); ++i) {
      std::unique_lock lock(mutex_);
      if (restarts_ > restarts_before) return {std::nullopt, true};
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    // probe.wait() also covers a reply that arrived on the last poll.
    return {probe.wait(), false};
  }

  // The same server state through the program's own commands.
  CommandResult program_check() {
    ReplyProbe probe;
    // The program's own command is called directly, without routing, against the same services and
    // server.
    check_for_update(CommandCall("check_for_update", nullptr, ShellApp(services_), probe.reply()));
    return probe.wait().value_or(Err{std::string("no reply")});
  }
  // Same wait as call(), so that plugin and program endings have the same shape.
  Ending program_install() {
    int restarts_before = 0;
    {
      std::lock_guard lock(mutex_);
      restarts_before = restarts_;
    }
    ReplyProbe probe;
    install_update_and_restart(
        CommandCall("install_update_and_restart", nullptr, ShellApp(services_), probe.reply()));
    for (int i = 0; i < 3000 && !probe.sent(); ++i) {
      std::unique_lock lock(mutex_);
      if (restarts_ > restarts_before) return {std::nullopt, true};
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return {probe.wait(), false};
  }

  // The rid of a fresh check that found the published release.
  std::uint64_t found_rid() {
    const Ending checked = call("check", nullptr);
    EXPECT_TRUE(checked.reply && checked.reply->ok()) << checked.describe();
    // Returns 0 after recording the failure, so later steps report their own errors instead of
    // crashing on a missing reply.
    if (!checked.reply || !checked.reply->ok()) return 0;
    return nlohmann::json::parse(checked.reply->value())["rid"].get<std::uint64_t>();
  }

  // Every event from index `first` on must be download progress with an empty label; any other
  // event fails here.
  std::vector<nlohmann::json> progress_since(std::size_t first) const {
    std::vector<nlohmann::json> payloads;
    const auto events = services_->events();
    for (std::size_t i = first; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event, "update-download-progress");
      EXPECT_EQ(events[i].label, "");
      payloads.push_back(events[i].payload);
    }
    return payloads;
  }

  std::optional<std::string> installed() const {
    const auto file = scratch_ / "installed";
    // Polls up to 1000 times at 10 ms for the runner's file. The runner writes a .tmp file first
    // and then renames it, so a file that exists is complete.
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(file)) return std::nullopt;
    return tessora::testing::read_file(file);
  }

  std::vector<int> exit_codes() {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }

  // Counts recorded requests by target, which shows whether a download went to the network again.
  std::size_t requests_to(std::string_view target) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests())
      if (request.target == target) ++count;
    return count;
  }

  void serve(const LoopbackRequest& request, LoopbackConnection& connection) {
    std::unique_lock lock(mutex_);
    // An empty gate_ holds nothing. A held handler increments gate_waiting_, wakes wait_at_gate(),
    // and then sleeps until release_gate().
    if (!gate_.empty() && request.target == gate_) {
      ++gate_waiting_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return gate_open_; });
    }
    // Any target other than the update path receives the download answer.
    if (request.target == kUpdatePath) {
      // The text is copied under the lock, and the lock is dropped before sending, so that a slow
      // send cannot block the test thread.
      const std::string release = release_;
      lock.unlock();
      connection.send(release.empty()
                          ? http_response(204, "No Content", {}, "")
                          : http_response(200, "OK",
                                          {"Content-Length: " + std::to_string(release.size())},
                                          release));
      return;
    }
    // The head announces announced_ bytes, which may exceed the body actually sent.
    const std::string head = http_response(download_status_, download_reason_,
                                           {"Content-Length: " + std::to_string(announced_)}, "");
    const std::string body = download_body_;
    lock.unlock();
    // A failed send means the client has gone; sending the rest would be pointless.
    if (!connection.send(head)) return;
    // Two pieces, so that a download reports more than one chunk.
    if (!connection.send(body.substr(0, body.size() / 2))) return;
    std::this_thread::yield();
    connection.send(body.substr(body.size() / 2));
  }

  TaskRuntime runtime_{2};
  std::shared_ptr<FakeAppServices> services_;
  // The page's resource table: checks add entries here under rids, and the other commands look
  // rids up here.
  std::shared_ptr<ResourceTable> table_ = std::make_shared<ResourceTable>();
  std::unique_ptr<ShellPlugin> plugin_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int restarts_ = 0;
  std::vector<int> exit_codes_;
  std::string release_;
  int download_status_ = 200;
  std::string download_reason_ = "OK";
  std::string download_body_;
  std::size_t announced_ = 0;
  // Target whose answers are held; empty means none is.
  std::string gate_;
  bool gate_open_ = true;
  int gate_waiting_ = 0;
  // The runner copies the installer it is given to "installed".
  const tessora::testing::HandOverScene scene_{
      "tessora-updater-plugin", [](const std::filesystem::path& at) {
        const std::string installed = (at / "installed").string();
        return "#!/bin/sh\ncp \"$1\" \"" + installed + ".tmp\" && mv \"" + installed + ".tmp\" \"" +
               installed + "\"\n";
      }};
  // References into scene_; they are valid because scene_ is declared, and therefore constructed,
  // before them.
  const std::filesystem::path& scratch_ = scene_.scratch();
  const tessora::testing::KeyPair& keys_ = scene_.keys();
  // Declared last, so it is constructed after, and destroyed before, the state that serve() uses.
  LoopbackServer server_{LoopbackTransport::Tls,
                         [this](const LoopbackRequest& r, LoopbackConnection& c) { serve(r, c); }};
};

TEST_F(UpdaterPluginTest, CheckHoldsTheFoundUpdateForThePageOrAnswersLikeTheProgram) {
  // Nothing newer: null and nothing held, as check_for_update answers null.
  for (const std::string version : {"", "0.4.28", "0.4.1"}) {
    SCOPED_TRACE(version);
    if (version.empty()) {
      set_release_text("");
    } else {
      publish_release(kInstaller, version);
    }
    const Ending checked = call("check", nullptr);
    ASSERT_TRUE(checked.reply.has_value()) << checked.describe();
    EXPECT_EQ(checked.reply->value(), "null");
    EXPECT_EQ(program_check().value(), "null");
    // A check that finds nothing must add no resource to the page.
    EXPECT_EQ(table_->size(), 0u);
  }

  // A newer release: the program's answer plus the id under which the page finds it.
  publish_release(kInstaller, "v0.5.0");
  // Extra arguments must be ignored by check.
  const Ending first = call("check", {{"ignored", true}});
  const Ending second = call("check", nullptr);
  ASSERT_TRUE(first.reply && first.reply->ok()) << first.describe();
  ASSERT_TRUE(second.reply && second.reply->ok()) << second.describe();
  const auto answer = nlohmann::json::parse(first.reply->value());
  const auto program = nlohmann::json::parse(program_check().value());
  for (const char* member : {"available", "version", "current_version", "body"}) {
    EXPECT_EQ(answer[member], program[member]) << member;
  }
  EXPECT_EQ(answer["version"], "0.5.0");
  // The plugin adds the release's pub_date as "date", and a rid, beyond the program's members.
  EXPECT_EQ(answer["date"], "2026-12-01T00:00:00Z");
  const auto rid = answer["rid"].get<std::uint64_t>();
  // Each successful check adds its own resource, so two checks give two distinct rids and two
  // table entries.
  EXPECT_NE(nlohmann::json::parse(second.reply->value())["rid"].get<std::uint64_t>(), rid);
  EXPECT_EQ(table_->size(), 2u);
  EXPECT_TRUE(table_->find(rid).ok());

  // Failures carry the program's texts.
  for (const std::string broken :
       {"not json", R"({"version": "banana", "url": "u"})", R"({"version": "1.0.0"})", "[1, 2]"}) {
    SCOPED_TRACE(broken);
    // Each broken record must fail with exactly the text that check_for_update gives.
    set_release_text(broken);
    const Ending failed = call("check", nullptr);
    ASSERT_TRUE(failed.reply.has_value());
    ASSERT_FALSE(failed.reply->ok()) << failed.describe();
    EXPECT_EQ(failed.reply->error(), program_check().error());
  }
  // A failed check adds nothing, so the two earlier entries remain.
  EXPECT_EQ(table_->size(), 2u);
}

TEST_F(UpdaterPluginTest, DownloadReportsProgressAndKeepsOnlyVerifiedBytesForTheHandOver) {
  publish_release(kInstaller);
  answer_download(200, "OK", kInstaller);
  const auto rid = found_rid();

  // Installing before a download hands nothing over.
  const Ending early = call("install", {{"rid", rid}});
  ASSERT_TRUE(early.reply.has_value()) << early.describe();
  // Install looks for kept bytes and refuses before any network work.
  EXPECT_EQ(early.reply->error(), "update " + std::to_string(rid) + " has not been downloaded");

  const Ending downloaded = call("download", {{"rid", rid}});
  ASSERT_TRUE(downloaded.reply.has_value()) << downloaded.describe();
  EXPECT_EQ(downloaded.reply->value(), "null");
  const auto payloads = progress_since(0);
  ASSERT_FALSE(payloads.empty());
  std::uint64_t previous = 0;
  for (const auto& payload : payloads) {
    EXPECT_EQ(payload["total"], kInstaller.size());
    // Progress must grow strictly with every event and must end at the full 5005 bytes.
    EXPECT_GT(payload["downloaded"].get<std::uint64_t>(), previous);
    previous = payload["downloaded"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, kInstaller.size());
  EXPECT_EQ(services_->prepare_exit_calls(), 0) << "a download alone starts nothing";

  // The hand-over uses the kept bytes: no second download.
  const Ending handed = call("install", {{"rid", rid}});
  EXPECT_TRUE(handed.restarted) << handed.describe();
  EXPECT_EQ(installed(), kInstaller);
  EXPECT_EQ(exit_codes(), std::vector<int>{0});
  EXPECT_EQ(requests_to("/pkg"), 1u);

  // Bytes whose signature fails are dropped: nothing is left to install.
  std::filesystem::remove(scratch_ / "installed");
  // The new signature covers other bytes, while /pkg still serves the installer, so verification
  // fails.
  publish_release("other bytes");
  const auto forged = found_rid();
  const Ending refused = call("download", {{"rid", forged}});
  ASSERT_TRUE(refused.reply.has_value()) << refused.describe();
  EXPECT_EQ(refused.reply->error(), "The signature verification failed");
  const Ending nothing = call("install", {{"rid", forged}});
  ASSERT_TRUE(nothing.reply.has_value()) << nothing.describe();
  EXPECT_EQ(nothing.reply->error(),
            "update " + std::to_string(forged) + " has not been downloaded");
  // Still only the first hand-over's exit code is recorded.
  EXPECT_EQ(exit_codes(), std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "installed"));
}

// download_and_install fails exactly as install_update_and_restart does, at every step, and
// hands over only verified bytes.
TEST_F(UpdaterPluginTest, DownloadAndInstallAnswersWithTheProgramsTexts) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool hands_over;
  };
  const std::vector<Case> cases = {
      {"verified installer", [this] { answer_download(200, "OK", kInstaller); }, true},
      {"status 404", [this] { answer_download(404, "Gone Fishing", kInstaller); }, false},
      {"status 599", [this] { answer_download(599, "Odd", kInstaller); }, false},
      {"body cut short", [this] { answer_download(200, "OK", "MZ only forty bytes of it", 100); },
       false},
      {"signed for other bytes",
       [this] {
         publish_release("other bytes");
         answer_download(200, "OK", kInstaller);
       },
       false},
      {"signed for another version",
       [this] {
         // Valid signature of the same bytes, but its trusted comment names 0.6.0 while the record
         // says 0.5.0.
         publish_release(kInstaller, "0.5.0", "timestamp:1\tversion:0.6.0");
         answer_download(200, "OK", kInstaller);
       },
       false},
      {"verified but no installer",
       [this] {
         // Correctly signed, but the bytes lack the installer's leading "MZ", so the hand-over has
         // nothing to run.
         publish_release("signed plain bytes");
         answer_download(200, "OK", "signed plain bytes");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh services per case, so progress_since(0) and prepare-exit counts see only this case.
    use_fresh_app();
    {
      std::lock_guard lock(mutex_);
      exit_codes_.clear();
    }
    std::filesystem::remove(scratch_ / "installed");
    // The default release comes first; arrange() may then replace it.
    publish_release(kInstaller);
    c.arrange();

    // Each hand-over's runner has finished (its record is in place) before the next one starts.
    auto handed_over = [this] {
      const auto bytes = installed();
      std::filesystem::remove(scratch_ / "installed");
      return bytes;
    };
    const auto rid = found_rid();
    const Ending plugin = call("download_and_install", {{"rid", rid}});
    const auto plugin_events = progress_since(0);
    EXPECT_EQ(plugin.restarted, c.hands_over) << plugin.describe();
    if (c.hands_over) {
      EXPECT_EQ(handed_over(), kInstaller);
    } else {
      ASSERT_TRUE(plugin.reply.has_value());
      EXPECT_FALSE(plugin.reply->ok());
      EXPECT_FALSE(std::filesystem::exists(scratch_ / "installed"));
      EXPECT_TRUE(exit_codes().empty());
    }

    // The program command runs against the same server state after the plugin's call has finished.
    const Ending program = program_install();
    const auto program_events = progress_since(plugin_events.size());
    // Same ending text, whether that is the same restart or the same error.
    EXPECT_EQ(plugin.describe(), program.describe());
    if (c.hands_over) {
      EXPECT_EQ(handed_over(), kInstaller);
    }
    // The same progress, one download after the other (chunking is the network's own).
    EXPECT_EQ(plugin_events.empty(), program_events.empty());
    if (!plugin_events.empty() && !program_events.empty()) {
      EXPECT_EQ(plugin_events.back(), program_events.back());
    }
  }
}

TEST_F(UpdaterPluginTest, ArgumentsAndIdsThatNameNoUpdateGetClearErrors) {
  publish_release(kInstaller);
  answer_download(200, "OK", kInstaller);
  const auto closed = found_rid();
  // A closed rid and a rid of a non-update resource must both be refused by name.
  ASSERT_TRUE(table_->close(closed).ok());  // what resources/close does
  const auto image = table_->add(std::make_shared<PageImage>());
  const auto kept = found_rid();

  struct Case {
    nlohmann::json arguments;
    std::string text;  // after "updater/<command> " or alone
    bool prefixed;
  };
  const std::string needs = "needs the update's resource id \"rid\", a whole number";
  // Errors about the argument's shape are prefixed with the full command name; for example,
  // install with null gives "updater/install needs the update's resource id "rid", a whole
  // number". Errors from looking up the rid stand alone.
  const std::vector<Case> cases = {
      {nullptr, needs, true},
      {"1", needs, true},
      {nlohmann::json::array({kept}), needs, true},
      {nlohmann::json::object(), needs, true},
      {{{"rid", std::to_string(kept)}}, needs, true},
      {{{"rid", -1}}, needs, true},
      {{{"rid", 1.5}}, needs, true},
      {{{"rid", nullptr}}, needs, true},
      {{{"id", kept}}, needs, true},
      {{{"rid", 987654}}, "unknown resource id 987654", false},
      {{{"rid", closed}}, "unknown resource id " + std::to_string(closed), false},
      {{{"rid", image}}, "resource " + std::to_string(image) + " is not an update", false},
  };
  // Three commands times twelve cases, none of which may reach the network or prepare an exit.
  for (const char* command : {"download", "install", "download_and_install"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.arguments.dump());
      const Ending ended = call(command, c.arguments);
      ASSERT_TRUE(ended.reply.has_value()) << ended.describe();
      EXPECT_EQ(ended.reply->error(),
                c.prefixed ? "updater/" + std::string(command) + " " + c.text : c.text);
    }
  }
  EXPECT_EQ(requests_to("/pkg"), 0u);
  EXPECT_EQ(services_->prepare_exit_calls(), 0);

  // The page goes away: its ids find nothing afterwards.
  table_->clear();
  const Ending stale = call("download", {{"rid", kept}});
  ASSERT_TRUE(stale.reply.has_value());
  EXPECT_EQ(stale.reply->error(), "unknown resource id " + std::to_string(kept));
}

TEST_F(UpdaterPluginTest, ARunningDownloadAndALeavingPageKeepEveryCallApart) {
  publish_release(kInstaller);
  answer_download(200, "OK", kInstaller);
  const auto rid = found_rid();

  // While one download waits for its server, a second one and a hand-over are refused.
  close_gate("/pkg");
  ReplyProbe first;
  plugin_->handle_command("download",
                          CommandCall("updater/download", {{"rid", rid}}, ShellApp(services_),
                                      first.reply(), current_page_resources(table_)));
  wait_at_gate();
  const std::string name = "update " + std::to_string(rid);
  // While the first download runs, another download and a download_and_install are both refused
  // for this update.
  EXPECT_EQ(call("download", {{"rid", rid}}).reply->error(), name + " is already downloading");
  EXPECT_EQ(call("download_and_install", {{"rid", rid}}).reply->error(),
            name + " is already downloading");
  // Install gets its own wording while bytes are still arriving.
  EXPECT_EQ(call("install", {{"rid", rid}}).reply->error(), name + " is still downloading");
  release_gate();
  const auto done = first.wait();
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->value(), "null");

  // A check whose page goes away before the answer keeps nothing for the next page.
  close_gate(kUpdatePath);
  ReplyProbe check;
  plugin_->handle_command("check", CommandCall("updater/check", nullptr, ShellApp(services_),
                                               check.reply(), current_page_resources(table_)));
  wait_at_gate();
  // The page goes away while the check's request is held, so the check must not add its result to
  // a table that no longer belongs to it.
  table_->clear();
  release_gate();
  const auto orphan = check.wait();
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->error(), "the page that asked has gone away");
  EXPECT_EQ(table_->size(), 0u);
}

}  // namespace
}  // namespace tessora
