/*
 * End-to-end tests of the update check against local TLS servers, each sending one canned HTTP
 * reply. ReleaseCheckTest writes endpoints and a pubkey into fake application services, lets the
 * client trust the loopback servers, and runs one search on its own task runtime. Each test checks
 * what the server received (request count, target, headers) and the outcome. The outcome is
 * nothing newer, an AvailableUpdate with version, notes, URL and signature, or an error whose
 * description must match exactly. The running version is 0.4.28 unless a test sets another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "fake_app.hpp"
#include "loopback_server.hpp"
#include "update_endpoint.hpp"
#include "updater/update_client.hpp"
#include "updater_waits.hpp"

namespace tessora {
namespace {

using tessora::testing::FakeAppServices;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using ::testing::StartsWith;

using tessora::testing::kEndpointTemplate;
using tessora::testing::kUpdatePath;

// One canned reply; by default a 200 OK with an empty body, which a case overrides field by field.
struct Answer {
  int status = 200;
  std::string reason = "OK";
  std::string body;
};

// The handler captures the Answer by value, so the reply stays valid after the caller's copy is
// gone. It sends the same reply to every request, with a Content-Length equal to the body's size
// so the body's end is marked by its length.
std::unique_ptr<LoopbackServer> release_server(Answer answer) {
  return std::make_unique<LoopbackServer>(LoopbackTransport::Tls, [answer](const LoopbackRequest&,
                                                                           LoopbackConnection& c) {
    c.send(http_response(answer.status, answer.reason,
                         {"Content-Length: " + std::to_string(answer.body.size())}, answer.body));
  });
}

class ReleaseCheckTest : public ::testing::Test {
 protected:
  // Settings and the trust hook are written into services_ before update_client runs, because the
  // client is built from those services. Each call replaces the previous endpoints instead of
  // adding to them.
  Result<UpdateClient, UpdateError> client_for(const std::vector<std::string>& endpoints) {
    services_->updater_settings = {{"endpoints", endpoints}, {"pubkey", "a2V5"}};
    services_->updater_setup = tessora::testing::trust_loopback_servers;
    return update_client(ShellApp(services_));
  }
  // A construction failure is returned as the check's error unchanged. This keeps a URL parse
  // error of an endpoint visible to callers that only look at the check's result.
  Result<std::optional<AvailableUpdate>, UpdateError> check(
      const std::vector<std::string>& endpoints) {
    auto client = client_for(endpoints);
    if (!client) return Err{client.error()};
    return tessora::testing::find_update_now(*client, runtime_);
  }

  // runtime_ is declared before services_, so it is constructed first and is ready when services_
  // takes it in its initializer.
  TaskRuntime runtime_{1};
  std::shared_ptr<FakeAppServices> services_ = std::make_shared<FakeAppServices>(runtime_);
};

// What the check yields for each kind of answer: nothing newer, a release, or an error text.
TEST_F(ReleaseCheckTest, AnswersOfTheEndpointGiveTheirOutcomes) {
  // A top-level signature for records that carry a top-level url instead of a platforms object.
  const std::string sig = R"("signature": "c2ln")";
  // This build looks for the nsis-suffixed key first and then the plain key. When both are present
  // the nsis entry wins even if listed second, and a platforms object overrides any top-level url
  // and signature.
  const std::string nsis =
      R"("windows-x86_64-nsis": {"url": "https://dl.example/a.exe", "signature": "bnNpcw=="})";
  const std::string plain =
      R"("windows-x86_64": {"url": "https://dl.example/b.exe", "signature": "cGxhaW4="})";
  // A key for another platform only. A record with just this entry fails with the
  // fallback-platforms error, even when its version is not newer.
  const std::string other = R"("linux-x86_64": {"url": "https://dl.example/c", "signature": "x"})";
  // Only the braces are added; callers join members with their own commas.
  auto record = [](const std::string& members) { return "{" + members + "}"; };
  struct Expected {
    std::optional<std::string> version;  // of the release; nothing newer when empty
    std::optional<std::string> body;
    std::string url;
    std::string signature;
  };
  // A case with no release expects failure, and its error holds the full expected description.
  struct Case {
    const char* what;
    Answer answer;
    std::optional<Expected> release;  // when the check succeeds
    std::string error;                // when it fails; empty otherwise
  };
  // Versions are ordered by semantic version against 0.4.28. Equal, older, and a pre-release of
  // 0.4.28 yield nothing newer, while 0.4.28+1 and 0.4.29-beta.1 are offered as written. Leading v
  // characters are dropped, so vv1.0.0 becomes 1.0.0. Name stands in for version, so giving both
  // is a duplicate version. Unknown members, even repeated or holding the record's own names,
  // change nothing. A missing signature fails even when the release is not newer.
  const std::vector<Case> cases = {
      {"204", {204, "No Content", ""}, Expected{}, ""},
      {"running version",
       {200, "OK", record(R"("version": "0.4.28", "platforms": {)" + plain + "}")},
       Expected{},
       ""},
      {"running version without this build's keys",
       {200, "OK", record(R"("version": "0.4.28", "platforms": {)" + other + "}")},
       std::nullopt,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
       "found in the response `platforms` object"},
      {"older",
       {200, "OK", record(R"("version": "0.4.27", "url": "https://x/y", )" + sig)},
       Expected{},
       ""},
      {"leading v",
       {200, "OK", record(R"("version": "v0.5.0", "notes": "n", "platforms": {)" + plain + "}")},
       Expected{"0.5.0", "n", "https://dl.example/b.exe", "cGxhaW4="},
       ""},
      {"several leading v",
       {200, "OK", record(R"("version": "vv1.0.0", "url": "https://x/y", )" + sig)},
       Expected{"1.0.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"build metadata on the running version",
       {200, "OK", record(R"("version": "0.4.28+1", "url": "https://x/y", )" + sig)},
       Expected{"0.4.28+1", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"newer pre-release",
       {200, "OK", record(R"("version": "0.4.29-beta.1", "url": "https://x/y", )" + sig)},
       Expected{"0.4.29-beta.1", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"pre-release of the running version",
       {200, "OK", record(R"("version": "0.4.28-beta", "url": "https://x/y", )" + sig)},
       Expected{},
       ""},
      {"name in place of version",
       {200, "OK", record(R"("name": "0.5.0", "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"both version and name",
       {200, "OK", record(R"("version": "0.5.0", "name": "0.5.0", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "duplicate field `version`"},
      {"version given twice",
       {200, "OK",
        record(R"("version": "0.5.0", "version": "0.6.0", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "duplicate field `version`"},
      {"notes given twice",
       {200, "OK",
        record(R"("version": "0.5.0", "notes": "a", "notes": "b", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "duplicate field `notes`"},
      {"an unknown member twice is ignored",
       {200, "OK", record(R"("x": 1, "x": 2, "version": "0.5.0", "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"no version",
       {200, "OK", record(R"("url": "https://x/y", )" + sig)},
       std::nullopt,
       "missing field `version`"},
      {"version of the wrong type",
       {200, "OK", record(R"("version": 5, "url": "https://x/y", )" + sig)},
       std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {"version that is not a semantic version",
       {200, "OK", record(R"("version": "1.2", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "expected major.minor.patch, found \"1.2\""},
      {"notes null",
       {200, "OK", record(R"("version": "0.5.0", "notes": null, "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"notes empty",
       {200, "OK", record(R"("version": "0.5.0", "notes": "", "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", "", "https://x/y", "c2ln"},
       ""},
      {"both platform keys",
       {200, "OK",
        record(R"("version": "0.5.0", "url": "https://ignored/", "platforms": {)" + plain + ", " +
               nsis + "}")},
       Expected{"0.5.0", std::nullopt, "https://dl.example/a.exe", "bnNpcw=="},
       ""},
      {"neither platform key",
       {200, "OK", record(R"("version": "0.5.0", "platforms": {)" + other + "}")},
       std::nullopt,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
       "found in the response `platforms` object"},
      {"platforms null: top-level entry",
       {200, "OK",
        record(R"("version": "0.5.0", "platforms": null, "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"url twice in this build's platform entry",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y", "url": "https://x/z", "signature": "c2ln"}})")},
       std::nullopt,
       "duplicate field `url`"},
      {"signature twice in this build's platform entry",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64-nsis": {"url": "https://x/y", "signature": "c2ln", "signature": "b3RoZXI="}})")},
       std::nullopt,
       "duplicate field `signature`"},
      {"url twice in another platform's entry",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {)" + plain +
            R"(, "linux-x86_64": {"url": "https://x/y", "url": "https://x/z", "signature": "x"}})")},
       std::nullopt,
       "duplicate field `url`"},
      {"an unknown member twice in a platform entry is ignored",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"x": 1, "x": 2, "url": "https://x/y", "signature": "c2ln"}})")},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"an unknown object member after platforms is not read as platforms",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {)" + plain +
            R"(}, "mirrors": {"windows-x86_64": {"url": "https://evil.example/m.exe", "signature": "bWlycm9y"}})")},
       Expected{"0.5.0", std::nullopt, "https://dl.example/b.exe", "cGxhaW4="},
       ""},
      {"an unknown object member without platforms leaves the top-level entry",
       {200, "OK",
        record(
            R"("version": "0.5.0", "url": "https://x/y", )" + sig +
            R"(, "mirrors": {"windows-x86_64": {"url": "https://evil.example/m.exe", "signature": "bWlycm9y"}})")},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"nested ignored objects with the record's member names",
       {200, "OK",
        record(
            R"("version": "0.5.0", "meta": {"version": "9.9.9", "name": "9.9.9", "url": "https://evil.example/", "signature": 5, "notes": 1, "platforms": {"windows-x86_64": {"url": "https://evil.example/p", "signature": "x"}}}, "url": "https://x/y", )" +
            sig + R"(, "list": [{"url": "https://evil.example/l", "version": 1}])")},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"nested ignored objects with url and signature inside a platform entry",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y", "mirror": {"url": "https://evil.example/", "signature": 5, "deeper": {"url": 1}}, "signature": "c2ln", "all": [{"signature": "x"}]}})")},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"platform signature that is not a text",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y", "signature": 5}})")},
       std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {"platform signature that is an object",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y", "signature": {"a": "c2ln"}}})")},
       std::nullopt,
       "invalid type: map, expected a string"},
      {"platform url that is not a text",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": true, "signature": "c2ln"}})")},
       std::nullopt,
       "invalid type: boolean `true`, expected a string"},
      {"platform entry that is not an object",
       {200, "OK", record(R"("version": "0.5.0", "platforms": {"windows-x86_64": "https://x/y"})")},
       std::nullopt,
       "invalid type: string \"https://x/y\", expected struct PlatformEntry"},
      {"url with a NUL inside",
       {200, "OK",
        record(R"("version": "0.5.0", "url": "https://x/y\u0000@evil.example/", )" + sig)},
       std::nullopt,
       "invalid value for `url`: Bad URL"},
      {"platform url with a NUL inside",
       {200, "OK",
        record(
            R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y\u0000", "signature": "c2ln"}})")},
       std::nullopt,
       "invalid value for `url`: Bad URL"},
      {"platform entry without a signature",
       {200, "OK",
        record(R"("version": "0.5.0", "platforms": {"windows-x86_64": {"url": "https://x/y"}})")},
       std::nullopt,
       "missing field `signature`"},
      {"no signature",
       {200, "OK", record(R"("version": "0.5.0", "url": "https://x/y")")},
       std::nullopt,
       "the `signature` field was not set on the updater response"},
      {"no signature, not newer",
       {200, "OK", record(R"("version": "0.4.0", "url": "https://x/y")")},
       std::nullopt,
       "the `signature` field was not set on the updater response"},
      {"no url",
       {200, "OK", record(R"("version": "0.5.0", )" + sig)},
       std::nullopt,
       "the `url` field was not set on the updater response"},
      {"relative url",
       {200, "OK", record(R"("version": "0.5.0", "url": "/pkg.exe", )" + sig)},
       std::nullopt,
       "invalid value for `url`: "},
      {"good pub_date",
       {200, "OK",
        record(
            R"("version": "0.5.0", "pub_date": "2026-12-01T10:00:00.25+01:00", "url": "https://x/y", )" +
            sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
      {"bad pub_date",
       {200, "OK",
        record(R"("version": "0.5.0", "pub_date": "1 December 2026", "url": "https://x/y", )" +
               sig)},
       std::nullopt,
       "invalid value for `pub_date`: "},
      {"record that is an array",
       {200, "OK", "[1, 2]"},
       std::nullopt,
       "invalid type: sequence, expected struct ReleaseRecord"},
      {"404",
       {404, "Not Found", "missing"},
       std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"500",
       {500, "Internal Server Error", "{}"},
       std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"302 without a Location, carrying a record",
       {302, "Found", record(R"("version": "0.5.0", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"300 carrying a record",
       {300, "Multiple Choices", record(R"("version": "0.5.0", "url": "https://x/y", )" + sig)},
       std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"HTML page",
       {200, "OK", "<!doctype html><title>Hi</title>"},
       std::nullopt,
       "error decoding response body"},
      {"299 with a record",
       {299, "Whatever", record(R"("version": "0.5.0", "url": "https://x/y", )" + sig)},
       Expected{"0.5.0", std::nullopt, "https://x/y", "c2ln"},
       ""},
  };
  // Each case gets a fresh server and a fresh client, so no reply or connection carries over
  // between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = release_server(c.answer);
    const auto got = check({server->origin() + kEndpointTemplate});
    // Exactly one request per case, failures included: a 302 without a Location, a 300 carrying a
    // record, and error statuses are neither followed nor retried.
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].target, kUpdatePath);
    if (!c.release) {
      ASSERT_FALSE(got.ok());
      // Statuses 300, 302, 404 and 500 all describe as the same fixed text. By contrast 204 means
      // nothing newer, 299 is read as a record, and an HTML body on 200 fails as a decoding error.
      const std::string text = got.error().describe();
      // An expected text ending in a colon and a space pins only its opening, and the detail after
      // it is left free. The NUL cases end in a full text and are compared exactly.
      if (c.error.ends_with(": ")) {
        EXPECT_THAT(text, StartsWith(c.error));
      } else {
        EXPECT_EQ(text, c.error);
      }
      continue;
    }
    // Streaming the description shows why the check failed when a release or nothing newer was
    // expected.
    ASSERT_TRUE(got.ok()) << got.error().describe();
    // With no expected version the check must find nothing newer. The streamed version shows what
    // was wrongly offered, and it is read only when the expectation already failed.
    if (!c.release->version) {
      EXPECT_FALSE(got.value().has_value()) << got.value()->version;
      continue;
    }
    ASSERT_TRUE(got.value().has_value());
    const AvailableUpdate& update = *got.value();
    EXPECT_EQ(update.version, *c.release->version);
    // The update always reports the running version as current, whatever the record says.
    EXPECT_EQ(update.current_version, "0.4.28");
    EXPECT_EQ(update.body, c.release->body);
    EXPECT_EQ(update.download_url, c.release->url);
    EXPECT_EQ(update.signature, c.release->signature);
  }
}

// Every placeholder is filled in both the path and the query, including a repeated
// current_version. The request asks for JSON and names the updater with the running version in
// User-Agent.
TEST_F(ReleaseCheckTest, RequestCarriesAcceptAndUserAgentAndFillsEveryPlaceholder) {
  auto server = release_server({204, "No Content", ""});
  const auto got = check(
      {server->origin() +
       "/u/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}&v={{current_version}}"});
  ASSERT_TRUE(got.ok()) << got.error().describe();
  ASSERT_EQ(server->requests().size(), 1u);
  const auto request = server->requests()[0];
  EXPECT_EQ(request.target, "/u/windows/x86_64/0.4.28?kind=nsis&v=0.4.28");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "tessora-updater/0.4.28");
}

// The plus of the build metadata reaches the server as %2B, the same byte-wise encoding that
// fill_endpoint applies in the unit tests.
TEST_F(ReleaseCheckTest, BuildMetadataOfTheRunningVersionIsPercentEncoded) {
  services_->running_version = "0.4.28+build.5";
  auto server = release_server({204, "No Content", ""});
  ASSERT_TRUE(check({server->origin() + kEndpointTemplate}).ok());
  EXPECT_EQ(server->requests()[0].target, "/api/desktop/update/windows/x86_64/0.4.28%2Bbuild.5");
}

// Endpoints are tried in order. An unreachable endpoint, a 404 or an invalid record moves on to
// the next, while 204, a valid record or an undecodable body ends the search. A later 404 leaves
// an invalid record's error in place, but a network error from a later endpoint replaces the
// outcome of an earlier 404.
TEST_F(ReleaseCheckTest, EndpointsAreAskedInOrderAndTheLastErrorCounts) {
  const std::string good = R"({"version": "0.5.0", "url": "https://x/y", "signature": "c2ln"})";
  const std::string bad = R"({"version": "0.5.0", "url": "https://x/y"})";
  // A port with no listener, so connecting to this endpoint fails and no server counts a request.
  const std::string unreachable =
      "https://127.0.0.1:" + std::to_string(tessora::testing::unused_loopback_port()) +
      kEndpointTemplate;
  const std::string unreachable_filled =
      "https://127.0.0.1:" + unreachable.substr(18, unreachable.find('/', 18) - 18) + kUpdatePath;
  struct Case {
    const char* what;
    std::vector<std::optional<Answer>> answers;  // nothing: the unreachable endpoint
    std::size_t asked_servers;                   // how many of the reachable ones were asked
    std::string error;                           // empty: the check succeeds
    // Whether a release is expected when the check succeeds; unused for failing cases.
    bool found = false;
  };
  const std::vector<Case> cases = {
      {"unreachable, then a record", {std::nullopt, Answer{200, "OK", good}}, 1, "", true},
      {"record, then never asked",
       {Answer{200, "OK", good}, Answer{204, "No Content", ""}},
       1,
       "",
       true},
      {"204 stops the search",
       {Answer{204, "No Content", ""}, Answer{200, "OK", good}},
       1,
       "",
       false},
      {"404, then a record", {Answer{404, "Not Found", ""}, Answer{200, "OK", good}}, 2, "", true},
      {"invalid record, then 404: the record's error stays",
       {Answer{200, "OK", bad}, Answer{404, "Not Found", ""}},
       2,
       "the `signature` field was not set on the updater response"},
      {"invalid record, then a good one",
       {Answer{200, "OK", bad}, Answer{200, "OK", good}},
       2,
       "",
       true},
      {"404, then unreachable",
       {Answer{404, "Not Found", ""}, std::nullopt},
       1,
       "error sending request for url (" + unreachable_filled + ")"},
      {"unreachable only",
       {std::nullopt},
       0,
       "error sending request for url (" + unreachable_filled + ")"},
      {"HTML ends the search",
       {Answer{200, "OK", "<html>"}, Answer{200, "OK", good}},
       1,
       "error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<std::string> endpoints;
    // An empty answer adds the unreachable endpoint without a server, so asked counts requests to
    // reachable servers only.
    for (const auto& answer : c.answers) {
      if (!answer) {
        endpoints.push_back(unreachable);
        continue;
      }
      servers.push_back(release_server(*answer));
      endpoints.push_back(servers.back()->origin() + kEndpointTemplate);
    }
    const auto got = check(endpoints);
    std::size_t asked = 0;
    for (const auto& server : servers) asked += server->requests().size();
    EXPECT_EQ(asked, c.asked_servers);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().describe(), c.error);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().describe();
      EXPECT_EQ(got.value().has_value(), c.found);
    }
  }
}

// No settings, an empty object and an empty endpoint list are all refused with the same text
// before any request.
TEST_F(ReleaseCheckTest, ClientNeedsEndpointsAndTakesTheApplicationsValues) {
  for (const auto& settings : {nlohmann::json(), nlohmann::json::object(),
                               nlohmann::json{{"endpoints", nlohmann::json::array()}}}) {
    services_->updater_settings = settings;
    const auto client = update_client(ShellApp(services_));
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().describe(), "Updater does not have any endpoints set.");
  }
  // Arguments set here must come back unchanged as the client's process_arguments. Pubkey comes
  // from the updater settings and version and product name from the application, while
  // extract_path is filled and headers stay empty.
  services_->arguments = {"/opt/tessora/tessora", "--flag"};
  auto client = client_for({"https://updates.example/{{current_version}}"});
  ASSERT_TRUE(client.ok()) << client.error().describe();
  const auto& settings = client->settings();
  EXPECT_EQ(settings.pubkey, "a2V5");
  EXPECT_EQ(settings.current_version.to_string(), "0.4.28");
  EXPECT_EQ(settings.product_name, "Tessora");
  EXPECT_EQ(settings.process_arguments,
            (std::vector<std::string>{"/opt/tessora/tessora", "--flag"}));
  EXPECT_FALSE(settings.extract_path.empty());
  EXPECT_TRUE(settings.headers.empty());

  // An endpoint that does not parse as a URL fails when the client is built, as a UrlParse error,
  // before any check runs.
  const auto not_a_url = client_for({"not a url"});
  ASSERT_FALSE(not_a_url.ok());
  EXPECT_EQ(not_a_url.error().kind(), UpdateError::Kind::UrlParse);

  // An endpoint that is not a text is an error of the settings, never skipped in silence.
  for (const auto& endpoints :
       {nlohmann::json::array({5}), nlohmann::json::array({nullptr}),
        nlohmann::json::array({"https://updates.example/{{current_version}}", 5}),
        nlohmann::json::array({nlohmann::json::object(), "https://updates.example/"})}) {
    // Each list puts a non-text entry alone, after a valid endpoint, or before one. All must be
    // refused as UrlParse with a description naming a non-text.
    SCOPED_TRACE(endpoints.dump());
    services_->updater_settings = {{"endpoints", endpoints}, {"pubkey", "a2V5"}};
    const auto refused = update_client(ShellApp(services_));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), UpdateError::Kind::UrlParse);
    EXPECT_THAT(refused.error().describe(), ::testing::HasSubstr("not a text"));
  }
}

}  // namespace
}  // namespace tessora
