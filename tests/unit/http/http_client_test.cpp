/*
 * Tests HttpClient::get against loopback servers, plain and TLS. get reports the response head to
 * one callback, whose return value decides whether the body is read. The body goes to a second
 * callback chunk by chunk, and the final outcome goes to a third. The tests cover header sending,
 * body framing by Content-Length or chunked encoding, TLS trust and host-name checks, refused
 * URLs, redirect limits and proxies. Error texts are checked exactly.
 */
#include "http/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "http/url_text.hpp"
#include "loopback_server.hpp"
#include "trust_test_ca.hpp"

namespace tessora::http {
namespace {

using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using ::testing::HasSubstr;

// The hook makes the client trust the test CA, so the TLS loopback servers verify.
HttpClient test_client() {
  return HttpClient({.user_agent = "tessora-test/1.0",
                     .max_redirects = 10,
                     .client_hook = tessora::testing::trust_test_ca()});
}

struct Fetched {
  // The default value is a success; fetch overwrites it with the real outcome.
  Result<void, HttpError> outcome = {};
  HttpResponseHead head;
  bool head_seen = false;
  std::string body;
  std::size_t chunks = 0;
};

// Runs one GET and blocks until the completion callback fires. It then returns everything the
// callbacks collected.
Fetched fetch(const HttpClient& client, const std::string& url,
              const std::vector<HttpHeader>& headers = {}, bool want_body = true) {
  // Shared so that the callbacks, held by the client, keep the collected data alive independently
  // of this frame.
  auto out = std::make_shared<Fetched>();
  std::promise<Result<void, HttpError>> outcome;
  auto arrived = outcome.get_future();
  client.get(
      url, headers,
      [out, want_body](const HttpResponseHead& head) {
        out->head = head;
        out->head_seen = true;
        // Returning false tells the client to skip the body.
        return want_body;
      },
      [out](std::span<const std::uint8_t> bytes) {
        out->body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ++out->chunks;
      },
      [&outcome](Result<void, HttpError> done) { outcome.set_value(std::move(done)); });
  // Blocks until the completion callback has run.
  out->outcome = arrived.get();
  return std::move(*out);
}

TEST(HttpClientTest, GetOverVerifiedTlsDeliversHeadAndBodyAndSendsHeaders) {
  LoopbackServer server(LoopbackTransport::Tls, [](const LoopbackRequest&, LoopbackConnection& c) {
    c.send(http_response(200, "OK", {"Content-Length: 5", "X-Thing:  spaced value  "}, "hello"));
  });
  const auto got = fetch(test_client(), server.origin() + "/a/b?c=d", {{"Accept", "text/x"}});
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error().describe();
  EXPECT_EQ(got.head.status, 200);
  EXPECT_EQ(got.head.url, server.origin() + "/a/b?c=d");
  // Header lookup ignores case and trims surrounding whitespace from the value.
  EXPECT_EQ(got.head.header_value("x-thing"), "spaced value");
  EXPECT_EQ(got.head.header_value("Missing"), std::nullopt);
  EXPECT_EQ(got.body, "hello");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/a/b?c=d");
  EXPECT_EQ(request.header("User-Agent"), "tessora-test/1.0");
  EXPECT_EQ(request.header("Accept"), "text/x");
}

// How the body is framed, by the Content-Length value the server sends. Values that are not a
// strict decimal number leave the length unknown: the body then runs to the connection's end.
TEST(HttpClientTest, BodyFramingFollowsTheStrictContentLengthReading) {
  const std::string body = "0123456789abcdef";
  struct Case {
    std::string header;
    bool ok;
    std::string expected_body;
  };
  // Unreadable lengths, including 2^64, fall back to reading to connection close, so the full 16
  // bytes arrive. A declared 17 or 1000 fails because the connection closes short.
  const std::vector<Case> cases = {
      {"Content-Length: 16", true, body},
      {"Content-Length: 4", true, body.substr(0, 4)},
      {"Content-Length: +16", true, body},
      {"Content-Length: 00016", true, body},
      {"", true, body},
      {"Content-Length: -1", true, body},
      {"Content-Length: 1,024", true, body},
      {"Content-Length: 0x400", true, body},
      {"Content-Length: +", true, body},
      {"Content-Length:", true, body},
      {"Content-Length: 18446744073709551616", true, body},
      {"Content-Length: 17", false, body},  // cut short: one byte missing
      {"Content-Length: 1000", false, body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    LoopbackServer server(LoopbackTransport::Plain,
                          [&](const LoopbackRequest&, LoopbackConnection& conn) {
                            std::vector<std::string> lines;
                            if (!c.header.empty()) lines.push_back(c.header);
                            conn.send(http_response(200, "OK", lines, body));
                          });
    const auto got = fetch(test_client(), server.origin() + "/p");
    EXPECT_EQ(got.outcome.ok(), c.ok);
    if (!got.outcome.ok()) {
      EXPECT_EQ(got.outcome.error().describe(),
                "request or response body error for url (" + server.origin() + "/p)");
    }
    EXPECT_EQ(got.body, c.expected_body);
  }
}

TEST(HttpClientTest, BodyOfAnnouncedLengthEndsTheRequestOnAConnectionKeptOpen) {
  std::mutex mutex;
  std::condition_variable released;
  bool client_returned = false;
  bool server_gave_up = false;
  LoopbackServer server(LoopbackTransport::Tls, [&](const LoopbackRequest&, LoopbackConnection& c) {
    std::string response = http_response(200, "OK", {"Content-Length: 4"}, "done");
    // Removes the 19-byte "Connection: close\r\n" line, so only the 4-byte length can end the
    // body.
    response.erase(response.find("Connection: close\r\n"), 19);
    c.send(response);
    std::unique_lock lock(mutex);
    server_gave_up =
        !released.wait_for(lock, std::chrono::seconds(20), [&] { return client_returned; });
  });
  const auto got = fetch(test_client(), server.origin() + "/");
  {
    std::lock_guard lock(mutex);
    client_returned = true;
    released.notify_all();
  }
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error().describe();
  EXPECT_EQ(got.body, "done");
  std::lock_guard lock(mutex);
  EXPECT_FALSE(server_gave_up);
}

TEST(HttpClientTest, ChunkedBodyIsDecoded) {
  LoopbackServer server(LoopbackTransport::Tls, [](const LoopbackRequest&, LoopbackConnection& c) {
    // Chunked encoding takes precedence over the conflicting Content-Length: 2.
    c.send(http_response(200, "OK", {"Transfer-Encoding: chunked", "Content-Length: 2"},
                         "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
  });
  const auto got = fetch(test_client(), server.origin() + "/");
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error().describe();
  EXPECT_EQ(got.body, "hello world");
}

TEST(HttpClientTest, EachPieceOfTheBodyReachesTheChunkHandlerInOrder) {
  // The server sends the next piece only once the client has handed on everything sent so far,
  // so each piece arrives as a chunk of its own.
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t received = 0;
  LoopbackServer server(LoopbackTransport::Tls, [&](const LoopbackRequest&, LoopbackConnection& c) {
    // Sends the head alone; the nine body bytes follow as three separate sends.
    c.send(http_response(200, "OK", {"Content-Length: 9"}, ""));
    std::size_t sent = 0;
    for (const std::string piece : {"abc", "def", "ghi"}) {
      c.send(piece);
      sent += piece.size();
      std::unique_lock lock(mutex);
      // Waits until the client has passed on every byte sent so far, so no two pieces share a
      // read.
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return received >= sent; });
    }
  });
  std::vector<std::string> pieces;
  std::promise<Result<void, HttpError>> done;
  test_client().get(
      server.origin() + "/", {}, [](const HttpResponseHead&) { return true; },
      [&](std::span<const std::uint8_t> bytes) {
        pieces.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::lock_guard lock(mutex);
        received += bytes.size();
        changed.notify_all();
      },
      [&done](Result<void, HttpError> outcome) { done.set_value(std::move(outcome)); });
  const auto outcome = done.get_future().get();
  ASSERT_TRUE(outcome.ok()) << outcome.error().describe();
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "ghi"}));
}

TEST(HttpClientTest, DeclinedHeadLeavesTheBodyUnread) {
  LoopbackServer server(LoopbackTransport::Tls, [](const LoopbackRequest&, LoopbackConnection& c) {
    c.send(http_response(404, "Nope", {"Content-Length: 9"}, "not here!"));
  });
  // Declines the head, so neither the body nor any chunk may be delivered.
  const auto got = fetch(test_client(), server.origin() + "/", {}, false);
  ASSERT_TRUE(got.outcome.ok());
  EXPECT_EQ(got.head.status, 404);
  EXPECT_EQ(got.body, "");
  EXPECT_EQ(got.chunks, 0u);
}

TEST(HttpClientTest, TransportFailuresNameTheUrl) {
  LoopbackServer tls(LoopbackTransport::Tls, [](const LoopbackRequest&, LoopbackConnection& c) {
    c.send(http_response(200, "OK", {"Content-Length: 0"}, ""));
  });
  // A loopback port with no listener, so the connection is refused.
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(tessora::testing::unused_loopback_port()) + "/x";
  // An empty hook leaves the system trust store, which does not include the test CA.
  const HttpClient system_trust({.user_agent = "t", .max_redirects = 10, .client_hook = {}});
  struct Case {
    const char* what;
    HttpClient client;
    std::string url;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unreachable", test_client(), unreachable,
       "error sending request for url (" + unreachable + ")"},
      {"certificate of an unknown CA", system_trust, tls.origin() + "/y",
       "error sending request for url (" + tls.origin() + "/y)"},
      {"file scheme", test_client(), "file:///etc/hostname",
       "builder error for url (file:///etc/hostname)"},
      {"ftp scheme", test_client(), "ftp://127.0.0.1/z",
       "builder error for url (ftp://127.0.0.1/z)"},
      {"not a URL", test_client(), "::nonsense", "builder error for url (::nonsense)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = fetch(c.client, c.url);
    ASSERT_FALSE(got.outcome.ok());
    EXPECT_EQ(got.outcome.error().describe(), c.text);
    // Each failure happens before any response head.
    EXPECT_FALSE(got.head_seen);
  }
}

// A certificate that a trusted CA issued for another host name must not answer for this one: the
// handshake fails and no request is sent. Trusting that CA, the client still refuses 127.0.0.1.
TEST(HttpClientTest, CertificateForAnotherHostNameIsRefused) {
  LoopbackServer elsewhere(LoopbackTransport::TlsForAnotherHost,
                           [](const LoopbackRequest&, LoopbackConnection& c) {
                             c.send(http_response(200, "OK", {"Content-Length: 5"}, "hello"));
                           });
  // Trusts the CA that issued the other host's certificate, so only the host-name check can refuse
  // the connection.
  const HttpClient trusting(
      {.user_agent = "t",
       .max_redirects = 10,
       .client_hook = [file = LoopbackServer::another_host_ca_file()](CURL* handle) {
         curl_easy_setopt(handle, CURLOPT_CAINFO, file.c_str());
       }});
  const std::string url = elsewhere.origin() + "/release.json";
  const auto got = fetch(trusting, url);
  ASSERT_FALSE(got.outcome.ok());
  EXPECT_EQ(got.outcome.error().describe(), "error sending request for url (" + url + ")");
  EXPECT_FALSE(got.head_seen);
  // No request reached the server: the refusal came during the handshake.
  EXPECT_TRUE(elsewhere.requests().empty());
}

// A URL with a NUL inside is refused whole, never read as the text before the NUL.
TEST(HttpClientTest, UrlsContainingNulAreRefusedWhole) {
  LoopbackServer server(LoopbackTransport::Tls, [](const LoopbackRequest&, LoopbackConnection& c) {
    c.send(http_response(200, "OK", {"Content-Length: 2"}, "ok"));
  });
  using namespace std::string_literals;
  // NUL bytes inside the path, at the path's end, before the authority and inside the scheme.
  const std::vector<std::string> urls = {
      server.origin() + "/a\0/b"s,
      server.origin() + "/a\0"s,
      server.origin() + "\0@evil.example/"s,
      "https\0://x/"s,
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(::testing::PrintToString(url));
    const auto got = fetch(test_client(), url);
    ASSERT_FALSE(got.outcome.ok());
    EXPECT_EQ(got.outcome.error().describe(), "builder error for url (" + url + ")");
    const auto parsed = parse_absolute_url(url);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "Bad URL");
    EXPECT_FALSE(resolve_url(url, "/x").ok());
    EXPECT_FALSE(resolve_url(server.origin() + "/", url).ok());
  }
  // A relative reference containing a NUL is refused as well.
  EXPECT_FALSE(resolve_url(server.origin() + "/", "next\0/x"s).ok());
  EXPECT_TRUE(server.requests().empty());
}

// Serves /hop/<n>: a redirect to /hop/<n-1>, and at /hop/0 the content.
LoopbackServer redirect_chain_server() {
  return LoopbackServer(
      LoopbackTransport::Tls, [](const LoopbackRequest& r, LoopbackConnection& c) {
        if (r.target.starts_with("/hop/")) {
          // The number after "/hop/", for example 3 from "/hop/3".
          const int n = std::stoi(r.target.substr(5));
          if (n == 0) {
            c.send(http_response(200, "OK", {"Content-Length: 4"}, "done"));
          } else {
            c.send(http_response(302, "Found",
                                 {"Location: /hop/" + std::to_string(n - 1), "Content-Length: 8"},
                                 "redirect"));
          }
        } else if (r.target == "/to-file") {
          c.send(http_response(302, "Found", {"Location: file:///etc/hostname"}, ""));
        } else if (r.target == "/to-absolute") {
          // Redirects to whatever X-Next the client sent. The lowercase header name checks that
          // Location is matched without regard to case.
          c.send(http_response(307, "Temporary Redirect", {"location: " + r.header("X-Next")}, ""));
        }
      });
}

TEST(HttpClientTest, FollowsAtMostTenRedirectsOverHttpOnly) {
  auto server = redirect_chain_server();
  const auto ten = fetch(test_client(), server.origin() + "/hop/10");
  ASSERT_TRUE(ten.outcome.ok()) << ten.outcome.error().describe();
  EXPECT_EQ(ten.body, "done");
  EXPECT_EQ(ten.head.url, server.origin() + "/hop/0");
  // /hop/10 through /hop/0 makes 11 requests, which is ten redirects.
  EXPECT_EQ(server.requests().size(), 11u);

  // Eleven redirects exceed the limit of ten.
  const auto eleven = fetch(test_client(), server.origin() + "/hop/11");
  ASSERT_FALSE(eleven.outcome.ok());
  EXPECT_THAT(eleven.outcome.error().describe(), HasSubstr("error following redirect for url ("));
  EXPECT_EQ(eleven.body, "");

  const auto to_file = fetch(test_client(), server.origin() + "/to-file");
  ASSERT_FALSE(to_file.outcome.ok());
  // A redirect to a non-HTTP scheme fails as a builder error for the redirect target.
  EXPECT_EQ(to_file.outcome.error().describe(), "builder error for url (file:///etc/hostname)");
  EXPECT_EQ(to_file.body, "");
}

TEST(HttpClientTest, AbsoluteRedirectToAnotherServerKeepsRequestHeaders) {
  LoopbackServer target(LoopbackTransport::Plain,
                        [](const LoopbackRequest&, LoopbackConnection& c) {
                          c.send(http_response(200, "OK", {"Content-Length: 2"}, "ok"));
                        });
  auto server = redirect_chain_server();
  const auto got = fetch(test_client(), server.origin() + "/to-absolute",
                         {{"X-Next", target.origin() + "/landing"}, {"Accept", "a/b"}});
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error().describe();
  EXPECT_EQ(got.body, "ok");
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(target.requests()[0].target, "/landing");
  // The caller's own headers go to the new server too.
  EXPECT_EQ(target.requests()[0].header("Accept"), "a/b");
}

TEST(HttpClientTest, SystemProxySettingsFromTheEnvironmentAreUsed) {
  LoopbackServer proxy(LoopbackTransport::Plain, [](const LoopbackRequest&, LoopbackConnection& c) {
    c.send(http_response(200, "OK", {"Content-Length: 7"}, "proxied"));
  });
  ::setenv("http_proxy", proxy.origin().c_str(), 1);
  // The .invalid host never resolves, so only the proxy can answer.
  const auto got = fetch(test_client(), "http://updates.tessora.invalid/pkg");
  ::unsetenv("http_proxy");
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error().describe();
  EXPECT_EQ(got.body, "proxied");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // Through an HTTP proxy the request target is the full absolute URL.
  EXPECT_EQ(proxy.requests()[0].target, "http://updates.tessora.invalid/pkg");
}

TEST(HttpClientTest, ContentLengthReadingIsStrict) {
  // Only optional '+', then ASCII digits that fit in 64 bits, are accepted. UINT64_MAX passes and
  // one more overflows. Separators, signs other than a single '+', hex, whitespace and full-width
  // digits all give no value.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"1024", 1024},
      {"+1024", 1024},
      {"00012", 12},
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1,024", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"0x400", std::nullopt},
      {"", std::nullopt},
      {"1 024", std::nullopt},
      {"12\t", std::nullopt},
      {"１２", std::nullopt},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(parse_content_length(raw), expected) << "'" << raw << "'";
  }
}

TEST(HttpClientTest, ReasonPhrasesAreTheStandardOnes) {
  // 203 uses this exact spelling. Codes without a phrase, such as 599 and 0, give a fixed
  // placeholder.
  const std::vector<std::pair<long, std::string>> cases = {
      {200, "OK"},
      {203, "Non Authoritative Information"},
      {404, "Not Found"},
      {403, "Forbidden"},
      {413, "Payload Too Large"},
      {422, "Unprocessable Entity"},
      {503, "Service Unavailable"},
      {599, "<unknown status code>"},
      {0, "<unknown status code>"},
  };
  for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

}  // namespace
}  // namespace tessora::http
