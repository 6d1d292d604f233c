// A small HTTP client over libcurl: GET with the body streamed to a callback chunk by chunk.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "http/http_types.hpp"

namespace tessora::http {

class TransferLoop;

struct HttpClientConfig {
  std::string user_agent;
  std::size_t max_redirects = 10;
  // Bytes libcurl reads from the connection at a time, which bounds the size of a chunk; 0 keeps
  // libcurl's default.
  std::size_t receive_buffer_size = 0;
  // Adjusts each request's libcurl handle after the client's own options, just before it starts
  // (the trust of a loopback server's certificate authority, for one). The program sets none.
  std::function<void(CURL* handle)> client_hook;
  // The loop that runs the requests; null: the process's shared loop.
  TransferLoop* loop = nullptr;
};

// The three handlers of a request run on the transfer loop's thread, one at a time, in this
// order: the head, the body's pieces, the outcome. They hold up every other transfer while they
// run, so they do brief work and hand anything longer on.
// Called once with the head of the final response. Answer false to drop the body unread.
using HeadHandler = std::function<bool(const HttpResponseHead&)>;
// Called for every piece of the body in arrival order.
using ChunkHandler = std::function<void(std::span<const std::uint8_t>)>;
// Called exactly once with the outcome. Success means the body was delivered whole, or the head
// handler declined it.
using DoneHandler = std::function<void(Result<void, HttpError>)>;

// One client per request or download; copies are independent. Only http and https are spoken,
// redirects included; TLS peers are verified against the CA bundle; proxies come from the usual
// environment variables that libcurl reads. No time limit. Waiting for the peer holds no thread:
// every request runs on the transfer loop.
class HttpClient {
 public:
  explicit HttpClient(HttpClientConfig config) : config_(std::move(config)) {}

  // Starts GET with `headers` (plus the user agent), following redirects, and returns at once.
  void get(std::string url, std::vector<HttpHeader> headers, HeadHandler on_head,
           ChunkHandler on_chunk, DoneHandler on_done) const;

  const HttpClientConfig& config() const { return config_; }

 private:
  HttpClientConfig config_;
};

// The strict reading of a Content-Length value: one optional leading "+", then only decimal
// digits (at least one) of a number that fits in 64 bits. Anything else counts as no length.
std::optional<std::uint64_t> parse_content_length(std::string_view raw_value);

}  // namespace tessora::http
