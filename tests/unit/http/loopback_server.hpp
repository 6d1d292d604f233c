// An HTTP(S) server on 127.0.0.1 for tests and benchmarks. Each connection serves one request,
// answered by a handler that writes raw bytes, so tests can send any head, malformed or not,
// pause between pieces of a body, or drop the connection early.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessora::testing {

struct LoopbackRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (any case), empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // Writes bytes to the client; false once the client has gone.
  virtual bool send(std::string_view bytes) = 0;
};

using LoopbackHandler = std::function<void(const LoopbackRequest&, LoopbackConnection&)>;

// Tls: a certificate for 127.0.0.1 and localhost, signed by test_ca_file(). TlsForAnotherHost: a
// valid certificate that names only another host, signed by another_host_ca_file().
enum class LoopbackTransport { Plain, Tls, TlsForAnotherHost };

class LoopbackServer {
 public:
  LoopbackServer(LoopbackTransport transport, LoopbackHandler handler);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" or "http://127.0.0.1:<port>"
  std::string origin() const;
  std::vector<LoopbackRequest> requests() const;

  // The test CA that signed the TLS server's certificate (for the client's CA file).
  static std::string test_ca_file();
  // The CA that signed the certificate of TlsForAnotherHost.
  static std::string another_host_ca_file();

 private:
  void accept_loop();
  void serve(int fd);

  LoopbackTransport transport_;
  LoopbackHandler handler_;
  struct TlsContext;
  std::unique_ptr<TlsContext> tls_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<LoopbackRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A complete response: status line with the given reason, the headers as given (nothing added),
// "Connection: close", a blank line and the body.
std::string http_response(int status, std::string_view reason,
                          const std::vector<std::string>& header_lines, std::string_view body);

// A port on 127.0.0.1 where nothing listens.
int unused_loopback_port();

}  // namespace tessora::testing
