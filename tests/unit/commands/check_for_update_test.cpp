/*
 * Tests the update check command and the JSON text of its answer. to_json_bytes renders an
 * UpdateInfo in a fixed field order with standard escapes, and renders nullopt as null. The
 * fixture serves a chosen release record from a loopback server, points the fake application's
 * updater settings at it, calls check_for_update and reads the single reply through a ReplyProbe.
 * The deep-nesting cases go through route_command, so the record is read on a worker thread of the
 * task runtime.
 */
#include <gtest/gtest.h>

#include "command_probe.hpp"
#include "fake_app.hpp"
#include "loopback_server.hpp"
#include "shell/commands/route_command.hpp"
#include "shell/commands/update_info.hpp"
#include "update_endpoint.hpp"

namespace tessora {
namespace {

using tessora::testing::FakeAppServices;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using tessora::testing::ReplyProbe;

TEST(UpdateInfoTest, JsonTextIsCompactInFieldOrderWithStandardEscapes) {
  const std::vector<std::pair<std::optional<UpdateInfo>, std::string>> cases = {
      {std::nullopt, "null"},
      {UpdateInfo{true, "0.5.0", "0.4.28", std::nullopt},
       R"({"available":true,"version":"0.5.0","current_version":"0.4.28","body":null})"},
      {UpdateInfo{true, "1.0.0-rc.1+b.2", "0.4.28", ""},
       R"({"available":true,"version":"1.0.0-rc.1+b.2","current_version":"0.4.28","body":""})"},
      {UpdateInfo{true, "1.0.0", "0.4.28", "line one\nsaid \"hi\"\\ \t\b\f\r"},
       R"({"available":true,"version":"1.0.0","current_version":"0.4.28","body":"line one\nsaid \"hi\"\\ \t\b\f\r"})"},
      {UpdateInfo{true, "1.0.0", "0.4.28", std::string("\x01\x1f\x7f/é€", 9)},
       "{\"available\":true,\"version\":\"1.0.0\",\"current_version\":\"0.4.28\",\"body\":"
       "\"\\u0001\\u001f\x7f/é€\"}"},
      {UpdateInfo{true, "1.0.0", "0.4.28", std::string("a\0b", 3)},
       R"({"available":true,"version":"1.0.0","current_version":"0.4.28","body":"a\u0000b"})"},
  };
  for (const auto& [info, text] : cases) {
    EXPECT_EQ(to_json_bytes(info), text);
    // A body that is present, even an empty one, must parse back as a string, and only a missing
    // body may parse as null.
    if (info) {
      EXPECT_EQ(nlohmann::json::parse(to_json_bytes(info))["body"].is_null(), !info->body);
    }
  }
}

class CheckForUpdateTest : public ::testing::Test {
 protected:
  std::optional<CommandResult> run(const std::string& record_body, int status = 200) {
    // Each run starts its own TLS server that answers every request with record_body, the given
    // status and the fixed reason "Any".
    LoopbackServer server(LoopbackTransport::Tls, [&](const LoopbackRequest&,
                                                      LoopbackConnection& c) {
      c.send(http_response(status, "Any", {"Content-Length: " + std::to_string(record_body.size())},
                           record_body));
    });
    services_->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server)}},
                                   {"pubkey", "unused"}};
    services_->updater_setup = tessora::testing::trust_loopback_servers;
    ReplyProbe probe;
    check_for_update(CommandCall("check_for_update", nullptr, ShellApp(services_), probe.reply()));
    auto reply = probe.wait();
    // Exactly one delivery is expected; a second reply to the same call would raise this count
    // even though wait returned at the first.
    EXPECT_EQ(probe.deliveries(), 1);
    return reply;
  }

  // services_ is built on runtime_, so the runtime must be declared, and therefore initialized,
  // first.
  TaskRuntime runtime_{1};
  std::shared_ptr<FakeAppServices> services_ = std::make_shared<FakeAppServices>(runtime_);
};

TEST_F(CheckForUpdateTest, AnswersNullTheRecordOrTheErrorText) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    bool ok;
    std::string text;
  };
  // "v0.5.0" is reported as "0.5.0" and notes become body; a record that is not newer and a 204
  // with an empty body both answer null, while a 500 and an HTML body fail with the error text.
  const std::vector<Case> cases = {
      {"newer, notes with a line break and quotes",
       R"({"version": "v0.5.0", "notes": "Faster\n\"calendar\"", "pub_date": "2026-12-01T00:00:00Z",
           "platforms": {"windows-x86_64": {"url": "https://dl/x.exe", "signature": "s"}}})",
       200, true,
       R"({"available":true,"version":"0.5.0","current_version":"0.4.28","body":"Faster\n\"calendar\""})"},
      {"not newer", R"({"version": "0.4.28", "url": "https://dl/x.exe", "signature": "s"})", 200,
       true, "null"},
      {"nothing published", "", 204, true, "null"},
      {"endpoint error", "oops", 500, false,
       "Could not fetch a valid release JSON from the remote"},
      {"not JSON", "<html></html>", 200, false, "error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = run(c.body, c.status);
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->ok(), c.ok) << tessora::testing::describe(reply);
    EXPECT_EQ(c.ok ? reply->value() : reply->error(), c.text);
  }
  // No case publishes any event, whether the check succeeds or fails.
  EXPECT_TRUE(services_->events().empty());
}

// Answers nested a million levels deep, read where the command really runs: on a worker thread
// of the task runtime, with that thread's own stack.
TEST_F(CheckForUpdateTest, DeeplyNestedAnswersGiveNullOrAClearErrorOnTheWorkerThread) {
  // With kDepth at 1,000,000, arrays is 2,000,000 characters and objects is 6,000,001: five
  // characters per opening level, the digit 1, and one brace per closing level.
  constexpr std::size_t kDepth = 1000000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');
  // entry holds the url and signature members that a flat record or a platform entry needs, and is
  // reused inside the bodies below.
  const std::string entry = R"("url": "https://dl/x.exe", "signature": "s")";
  struct Case {
    const char* what;
    std::string body;
    std::string answer;
  };
  // Deep values in members the record ignores still give null or the full answer; a deep value
  // where a typed field is expected gives the type error for its outermost value, and an unclosed
  // array fails as an undecodable body.
  const std::vector<Case> cases = {
      {"in an ignored member, not newer",
       R"({"version": "0.4.28", "extra": )" + arrays + ", " + entry + "}", "ok: null"},
      {"in ignored members of a newer release",
       R"({"x": )" + objects +
           R"(, "version": "0.5.0", "notes": "n", "platforms": {"windows-x86_64": {)" + entry +
           R"(, "y": )" + arrays + "}}, " + entry + "}",
       R"(ok: {"available":true,"version":"0.5.0","current_version":"0.4.28","body":"n"})"},
      {"in platforms", R"({"version": "0.5.0", "platforms": )" + arrays + "}",
       "error: invalid type: sequence, expected a map"},
      {"in a platform entry",
       R"({"version": "0.5.0", "platforms": {"windows-x86_64": )" + objects + "}}",
       "error: missing field `url`"},
      {"in a platform entry's url",
       R"({"version": "0.5.0", "platforms": {"windows-x86_64": {"signature": "s", "url": )" +
           arrays + "}}}",
       "error: invalid type: sequence, expected a string"},
      {"in notes", R"({"version": "0.5.0", "notes": )" + objects + ", " + entry + "}",
       "error: invalid type: map, expected a string"},
      {"the whole answer", arrays, "error: invalid type: sequence, expected struct ReleaseRecord"},
      {"unbalanced", std::string(kDepth, '['), "error: error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A plain server is started per case, and the call goes through route_command, so it runs the
    // way the shell dispatches it.
    LoopbackServer server(
        LoopbackTransport::Plain, [&](const LoopbackRequest&, LoopbackConnection& connection) {
          connection.send(http_response(
              200, "OK", {"Content-Length: " + std::to_string(c.body.size())}, c.body));
        });
    services_->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server)}},
                                   {"pubkey", "unused"}};
    ReplyProbe probe;
    ASSERT_TRUE(route_command(
        CommandCall("check_for_update", nullptr, ShellApp(services_), probe.reply())));
    // describe prefixes "ok: " or "error: ", which is why each expected answer starts with one of
    // those words.
    EXPECT_EQ(tessora::testing::describe(probe.wait()), c.answer);
  }
}

}  // namespace
}  // namespace tessora
