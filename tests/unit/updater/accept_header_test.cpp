/*
 * Runs one update check and one package download per case against a TLS loopback server, then
 * counts the Accept headers on each request. The server answers /pkg with a body and any other
 * target with 204 No Content. find_update_now must still return ok for that 204.
 */
#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "trust_test_ca.hpp"
#include "updater/update_client.hpp"
#include "updater_waits.hpp"

namespace tessora {
namespace {

using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;

// The Accept header of both requests: ours unless the client was configured with one, in any
// letter case, which then goes out unchanged and alone.
TEST(AcceptHeaderTest, ConfiguredAcceptWinsOverTheUpdatersOwn) {
  LoopbackServer server(
      LoopbackTransport::Tls, [](const LoopbackRequest& r, LoopbackConnection& c) {
        const std::string body = r.target == "/pkg" ? "package" : "";
        // Content-Length 7 matches the seven bytes of "package".
        c.send(r.target == "/pkg" ? http_response(200, "OK", {"Content-Length: 7"}, body)
                                  : http_response(204, "No Content", {}, ""));
      });
  struct Case {
    std::vector<http::HttpHeader> configured;
    std::string release_accept;
    std::string package_accept;
  };
  const std::vector<Case> cases = {
      {{}, "application/json", "application/octet-stream"},
      {{{"accept", "text/plain"}}, "text/plain", "text/plain"},
      {{{"ACCEPT", "*/*"}, {"X-Extra", "1"}}, "*/*", "*/*"},
  };
  TaskRuntime runtime(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release_accept);
    UpdaterSettings settings;
    // The endpoint's path is never /pkg, so the release request always gets the 204 answer.
    settings.endpoints = {server.origin() + "/{{current_version}}"};
    settings.current_version = SemanticVersion::parse("0.4.28").value();
    settings.headers = c.configured;
    settings.user_agent = "tessora-updater/0.4.28";
    settings.client_hook = tessora::testing::trust_test_ca();
    // The server keeps the requests of earlier cases, so counting starts here. The release request
    // lands at index before and the package request right after it.
    const auto before = server.requests().size();
    ASSERT_TRUE(tessora::testing::find_update_now(UpdateClient(settings), runtime).ok());

    AvailableUpdate update;
    update.download_url = server.origin() + "/pkg";
    update.settings = settings;
    const auto package = tessora::testing::fetch_package_now(
        update, runtime, [](std::uint64_t, std::optional<std::uint64_t>) {});
    ASSERT_TRUE(package.ok()) << package.error().describe();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2);
    for (std::size_t i : {before, before + 1}) {
      const auto& request = requests[i];
      const std::string expected = i == before ? c.release_accept : c.package_accept;
      // Every header whose name equals Accept in any letter case is counted. A configured "ACCEPT"
      // sent next to the updater's own "Accept" would make two, and exactly one is required.
      int accepts = 0;
      for (const auto& [name, value] : request.headers) {
        if (http::header_name_equals(name, "Accept")) {
          ++accepts;
          EXPECT_EQ(value, expected);
        }
      }
      EXPECT_EQ(accepts, 1);
    }
  }
}

}  // namespace
}  // namespace tessora
