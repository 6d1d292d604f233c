#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#ifndef TESSORA_SOURCE_DIR
#error "TESSORA_SOURCE_DIR must name the source tree"
#endif

namespace tessora::testing {
namespace {

constexpr const char* kFixtureDir = TESSORA_SOURCE_DIR "/tests/fixtures/updater/net/tls";

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares header names without regard to ASCII case, so "content-length" matches
// "Content-Length"; names of different lengths never match.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int bind_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Adds a raw read to the connection the handler sees, so read_request works alike on plain and TLS
// sockets; zero or less means the peer closed or failed.
class Channel : public LoopbackConnection {
 public:
  virtual long receive(char* buffer, std::size_t size) = 0;
};

class PlainChannel final : public Channel {
 public:
  explicit PlainChannel(int fd) : fd_(fd) {}
  // Loops because send may write only part of the bytes; MSG_NOSIGNAL keeps a vanished peer from
  // raising SIGPIPE, and false means the peer is gone.
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  long receive(char* buffer, std::size_t size) override { return ::recv(fd_, buffer, size, 0); }

 private:
  int fd_;
};

class TlsChannel final : public Channel {
 public:
  // The handshake runs here on the connection thread; if it fails, ready_ stays false and serve
  // drops the connection without reading.
  TlsChannel(SSL_CTX* context, int fd) : ssl_(SSL_new(context)) {
    SSL_set_fd(ssl_, fd);
    ready_ = SSL_accept(ssl_) == 1;
  }
  ~TlsChannel() override {
    // close_notify goes out only after a good handshake; serve closes the socket itself.
    if (ready_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;
  bool ready() const { return ready_; }
  bool send(std::string_view bytes) override {
    if (!ready_) return false;
    while (!bytes.empty()) {
      // SSL_write takes an int length, so large bodies go out in pieces of at most 1 << 20 =
      // 1048576 bytes.
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
      const int sent = SSL_write(ssl_, bytes.data(), chunk);
      if (sent <= 0) {
        // After a write error the channel stays unusable: later sends and receives fail, and the
        // destructor skips the shutdown.
        ready_ = false;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  long receive(char* buffer, std::size_t size) override {
    if (!ready_) return -1;
    return SSL_read(ssl_, buffer, static_cast<int>(size));
  }

 private:
  SSL* ssl_;
  bool ready_ = false;
};

// Reads until the blank line that ends the head, then splits out the method, target and headers,
// dropping any body bytes read past it. It fails on a closed or broken connection, or once more
// than 65536 bytes have arrived.
bool read_request(Channel& channel, LoopbackRequest& request) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const long got = channel.receive(buffer, sizeof buffer);
    if (got <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(got));
    if (head.size() > 65536) return false;
  }
  head.resize(head.find("\r\n\r\n"));
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto first = request_line.find(' ');
  const auto second = request_line.find(' ', first + 1);
  request.method = request_line.substr(0, first);
  // For "GET /a?b HTTP/1.1", first is 3 and second is 8, so the target is the 4 characters from
  // index 4: "/a?b".
  request.target = request_line.substr(first + 1, second - first - 1);
  // The head was cut at the blank line, so the last header has no CRLF after it; npos then takes
  // that line to the end and ends the loop.
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return true;
}

}  // namespace

struct LoopbackServer::TlsContext {
  SSL_CTX* context = nullptr;
  ~TlsContext() { SSL_CTX_free(context); }
};

// Returns the first header whose name matches without regard to case, or an empty string when none
// matches; has_header tells that case apart from an empty value.
std::string LoopbackRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return {};
}

bool LoopbackRequest::has_header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (same_name(entry.first, name)) return true;
  }
  return false;
}

std::string LoopbackServer::test_ca_file() {
  return std::string(kFixtureDir) + "/ca.pem";
}

std::string LoopbackServer::another_host_ca_file() {
  return std::string(kFixtureDir) + "/another-host/ca.pem";
}

LoopbackServer::LoopbackServer(LoopbackTransport transport, LoopbackHandler handler)
    : transport_(transport), handler_(std::move(handler)) {
  // SSL_write does not take MSG_NOSIGNAL, so SIGPIPE is ignored for the whole process; a client
  // that hangs up mid-write then makes the write fail instead of ending the test.
  std::signal(SIGPIPE, SIG_IGN);
  if (transport_ != LoopbackTransport::Plain) {
    tls_ = std::make_unique<TlsContext>();
    tls_->context = SSL_CTX_new(TLS_server_method());
    // TlsForAnotherHost takes its certificate and key from the another-host folder; any other TLS
    // transport uses the fixture folder itself.
    const std::string folder = transport_ == LoopbackTransport::TlsForAnotherHost
                                   ? std::string(kFixtureDir) + "/another-host"
                                   : std::string(kFixtureDir);
    const std::string cert = folder + "/server.pem";
    const std::string key = folder + "/server.key";
    if (SSL_CTX_use_certificate_chain_file(tls_->context, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the test server's certificate");
    }
    // HTTP/1.1 only, so tests see exactly the heads they write.
    static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    // Picks http/1.1 when the client offers it; otherwise the server gives no ALPN answer and the
    // handshake continues.
    SSL_CTX_set_alpn_select_cb(
        tls_->context,
        [](SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
           unsigned int inlen, void*) {
          unsigned char* selected = nullptr;
          if (SSL_select_next_proto(&selected, outlen, kHttp11, sizeof kHttp11, in, inlen) !=
              OPENSSL_NPN_NEGOTIATED) {
            return SSL_TLSEXT_ERR_NOACK;
          }
          *out = selected;
          return SSL_TLSEXT_ERR_OK;
        },
        nullptr);
  }
  listen_fd_ = bind_loopback(port_);
  ::listen(listen_fd_, 64);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before the shutdown, so the accept that fails because of it sees stopping_ and returns
  // instead of retrying.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& connection : connections_) connection.join();
}

std::string LoopbackServer::origin() const {
  return std::string(transport_ == LoopbackTransport::Plain ? "http" : "https") +
         "://127.0.0.1:" + std::to_string(port_);
}

std::vector<LoopbackRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::unique_ptr<Channel> channel;
  if (tls_) {
    auto tls = std::make_unique<TlsChannel>(tls_->context, fd);
    if (tls->ready()) channel = std::move(tls);
  } else {
    channel = std::make_unique<PlainChannel>(fd);
  }
  LoopbackRequest request;
  if (channel && read_request(*channel, request)) {
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a test that has received the response already finds
      // this request in requests().
      requests_.push_back(request);
    }
    handler_(request, *channel);
  }
  // The channel is destroyed first, so a TLS close_notify goes out before the socket is shut down
  // and closed.
  channel.reset();
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Always adds Connection: close, which matches serve closing after one response; callers supply
// Content-Length themselves in header_lines.
std::string http_response(int status, std::string_view reason,
                          const std::vector<std::string>& header_lines, std::string_view body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& line : header_lines) text += line + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

// Takes a port the kernel had free and releases it at once, so nothing is listening on it when it
// is returned.
int unused_loopback_port() {
  int port = 0;
  const int fd = bind_loopback(port);
  ::close(fd);
  return port;
}

}  // namespace tessora::testing
