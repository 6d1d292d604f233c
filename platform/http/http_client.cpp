#include "http/http_client.hpp"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/no_unwind.hpp"
#include "http/curl_handles.hpp"
#include "http/transfer_loop.hpp"
#include "http/url_text.hpp"

namespace tessora::http {
namespace {

enum class Phase {
  Head,      // reading a response head
  Body,      // delivering the final response's body
  Declined,  // the head handler did not want the body
  Complete,  // the announced length has arrived
  Redirect,  // a redirect response: its body is not read
};

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one request on one easy handle, shared with the libcurl callbacks.
struct Exchange {
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  // A handler's exception is kept here: it must not unwind through libcurl.
  std::exception_ptr failure;
  std::string url;
  Phase phase = Phase::Head;
  HttpResponseHead head;
  std::string location;
  // The length that frames the body when libcurl is told to ignore it; see get().
  std::optional<std::uint64_t> framing_length;
  std::uint64_t received = 0;

  void start_head(std::string_view status_line) {
    head = HttpResponseHead{};
    head.url = url;
    // "HTTP/1.1 404 Not Found" or "HTTP/2 200"
    const auto space = status_line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < status_line.size() && i < space + 4; ++i) {
        const char c = status_line[i];
        if (c < '0' || c > '9') break;
        status = status * 10 + (c - '0');
      }
    }
    head.status = status;
  }

  void add_header_line(std::string_view line) {
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
      head.headers.back().value += ' ';
      head.headers.back().value += line;  // an obsolete folded continuation
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    head.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
  }

  // Returns false to stop the transfer.
  bool end_head() {
    if (head.status >= 100 && head.status < 200) return true;  // an interim head; more follow
    if (is_followed_redirect(head.status)) {
      if (auto target = head.header_value("Location"); target && !target->empty()) {
        location = *target;
        phase = Phase::Redirect;
        return false;
      }
    }
    if (!(*on_head)(head)) {
      phase = Phase::Declined;
      return false;
    }
    phase = Phase::Body;
    if (!has_header(head.headers, "Transfer-Encoding")) {
      if (auto length = head.header_value("Content-Length")) {
        framing_length = parse_content_length(*length);
      }
    }
    if (framing_length && *framing_length == 0) {
      phase = Phase::Complete;
      return false;
    }
    return true;
  }

  // Returns false to stop the transfer.
  bool deliver(std::span<const std::uint8_t> bytes) {
    if (phase != Phase::Body) return false;
    if (framing_length) {
      const std::uint64_t left = *framing_length - received;
      if (bytes.size() > left) bytes = bytes.first(static_cast<std::size_t>(left));
    }
    received += bytes.size();
    if (!bytes.empty()) (*on_chunk)(bytes);
    if (framing_length && received == *framing_length) {
      phase = Phase::Complete;
      return false;
    }
    return true;
  }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      exchange.start_head(line);
    } else if (line.empty()) {
      if (!exchange.end_head()) return 0;
    } else {
      exchange.add_header_line(line);
    }
  } catch (...) {
    exchange.failure = std::current_exception();
    return 0;
  }
  return length;
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), length);
  try {
    return exchange.deliver(bytes) ? length : 0;
  } catch (...) {
    exchange.failure = std::current_exception();
    return 0;
  }
}

HttpError error_of(HttpErrorKind kind, std::string url, std::string detail) {
  return HttpError{kind, std::move(url), std::move(detail)};
}

// One GET with its redirects, driven by the transfer loop: one easy handle per hop.
class GetTransfer final : public LoopTransfer {
 public:
  GetTransfer(HttpClientConfig config, std::string url, std::vector<HttpHeader> headers,
              HeadHandler on_head, ChunkHandler on_chunk, DoneHandler on_done)
      : config_(std::move(config)),
        current_(std::move(url)),
        headers_(std::move(headers)),
        on_head_(std::move(on_head)),
        on_chunk_(std::move(on_chunk)),
        on_done_(std::move(on_done)) {}

  CURL* open_request() override {
    if (over_) return nullptr;
    if (first_) {
      first_ = false;
      auto parsed = parse_absolute_url(current_);
      if (!parsed) return finish(Err{error_of(HttpErrorKind::Builder, current_, parsed.error())});
      current_ = std::move(parsed).value();
      for (const auto& header : headers_) {
        // libcurl drops a header given as "Name:" unless it is written "Name;".
        const std::string line =
            header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        if (!header_list_.append(line)) {
          return finish(Err{error_of(HttpErrorKind::Builder, current_, "out of memory")});
        }
      }
    }
    if (!is_http_scheme(current_)) {
      return finish(
          Err{error_of(HttpErrorKind::Builder, current_, "only http and https are fetched")});
    }
    easy_ = make_curl_easy();
    if (!easy_)
      return finish(Err{error_of(HttpErrorKind::Builder, current_, "curl_easy_init failed")});

    exchange_ = Exchange{};
    exchange_.on_head = &on_head_;
    exchange_.on_chunk = &on_chunk_;
    exchange_.url = current_;

    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, current_.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one request per hop, so that a redirect's body is never read
    // and every hop's scheme is checked.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The body is framed by our own strict reading of Content-Length: libcurl's reading would
    // fail or cut the body short on values that only mean "length unknown" to us.
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Every request has a connection of its own, as a request of its own client would: a
    // connection left over from a stopped body is never handed to the next request.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // A proxy tunnel's own "200 Connection established" head is not the server's answer.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, config_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list_.get());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body_bytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange_);
    if (config_.receive_buffer_size > 0) {
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(config_.receive_buffer_size));
    }
    if (config_.client_hook) config_.client_hook(h);
    return h;
  }

  std::string host_to_look_up() const override { return http::host_to_look_up(current_); }

  void request_ended(CURLcode rc, std::string_view curl_detail) override {
    easy_.reset();
    if (exchange_.failure) {
      const HttpErrorKind kind =
          exchange_.phase == Phase::Head ? HttpErrorKind::Request : HttpErrorKind::Body;
      finish(Err{error_of(kind, current_, failure_text(exchange_.failure, "a handler failed"))});
      return;
    }
    const std::string detail(curl_detail);
    switch (exchange_.phase) {
      case Phase::Declined:
      case Phase::Complete:
        finish({});
        return;
      case Phase::Redirect: {
        if (++redirects_ > config_.max_redirects) {
          finish(Err{error_of(HttpErrorKind::Redirect, current_, "too many redirects")});
          return;
        }
        auto next = resolve_url(current_, exchange_.location);
        if (!next) {
          finish(Err{error_of(HttpErrorKind::Redirect, current_, next.error())});
          return;
        }
        current_ = std::move(next).value();
        return;  // the loop opens the next hop
      }
      case Phase::Head:
        if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
          finish(Err{error_of(HttpErrorKind::Builder, current_, detail)});
          return;
        }
        finish(Err{error_of(HttpErrorKind::Request, current_,
                            rc == CURLE_OK ? "the response ended inside its head" : detail)});
        return;
      case Phase::Body:
        if (rc != CURLE_OK) {
          finish(Err{error_of(HttpErrorKind::Body, current_, detail)});
          return;
        }
        if (exchange_.framing_length && exchange_.received < *exchange_.framing_length) {
          finish(Err{error_of(HttpErrorKind::Body, current_, "the body ended before its length")});
          return;
        }
        finish({});
        return;
    }
  }

  void abandon(std::string_view reason) override {
    easy_.reset();
    const HttpErrorKind kind =
        exchange_.phase == Phase::Body ? HttpErrorKind::Body : HttpErrorKind::Request;
    finish(Err{error_of(kind, current_, std::string(reason))});
  }

 private:
  CURL* finish(Result<void, HttpError> outcome) {
    if (over_) return nullptr;
    over_ = true;
    DoneHandler done = std::move(on_done_);
    if (done) done(std::move(outcome));
    return nullptr;
  }

  HttpClientConfig config_;
  std::string current_;
  std::vector<HttpHeader> headers_;
  HeadHandler on_head_;
  ChunkHandler on_chunk_;
  DoneHandler on_done_;
  CurlSlist header_list_;
  CurlEasy easy_;
  Exchange exchange_;
  std::size_t redirects_ = 0;
  bool first_ = true;
  bool over_ = false;
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view raw_value) {
  std::string_view digits = raw_value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void HttpClient::get(std::string url, std::vector<HttpHeader> headers, HeadHandler on_head,
                     ChunkHandler on_chunk, DoneHandler on_done) const {
  TransferLoop& loop = config_.loop != nullptr ? *config_.loop : TransferLoop::shared();
  loop.start(std::make_unique<GetTransfer>(config_, std::move(url), std::move(headers),
                                           std::move(on_head), std::move(on_chunk),
                                           std::move(on_done)));
}

}  // namespace tessora::http
