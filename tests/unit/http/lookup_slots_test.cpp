// The places of the transfer loop's lookup gate: a few lookups run at once in all, the requests
// that wait for a name that fails end with that lookup's failure instead of asking again, and a
// request that goes out on a connection already made gives its place back before it ends.
// Runs under silent-resolver.sh, whose name server is the test's own UDP socket and whose hosts
// file names answered.hang.test.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/curl_handles.hpp"
#include "http/transfer_loop.hpp"
#include "loopback_server.hpp"
#include "silent_name_server.hpp"

namespace tessora::http {
namespace {

using namespace std::chrono_literals;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using tessora::testing::SilentNameServer;

constexpr auto kPatience = 60s;

struct Ending {
  CURLcode result = CURLE_OK;
  std::string detail;
  std::string body;
};

// What the probes heard: how each request ended, and every lookup libcurl started, by name.
class Journal {
 public:
  void lookup_started(const std::string& host) {
    // libcurl also says so for an address, which it never asks a name server for.
    if (host.empty()) return;
    std::lock_guard lock(mutex_);
    ++lookups_[host];
  }
  void ended(const std::string& label, Ending ending) {
    std::lock_guard lock(mutex_);
    endings_.emplace(label, std::move(ending));
    changed_.notify_all();
  }
  bool wait_for(const std::function<bool(const std::multimap<std::string, Ending>&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return condition(endings_); });
  }
  bool wait_for_endings(std::size_t count) {
    return wait_for([count](const auto& endings) { return endings.size() >= count; });
  }
  bool has_ended(const std::string& label) {
    std::lock_guard lock(mutex_);
    return endings_.contains(label);
  }
  std::multimap<std::string, Ending> endings() {
    std::lock_guard lock(mutex_);
    return endings_;
  }
  std::map<std::string, int> lookups() {
    std::lock_guard lock(mutex_);
    return lookups_;
  }
  int all_lookups() {
    int total = 0;
    for (const auto& [host, count] : lookups()) total += count;
    return total;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::string, Ending> endings_;
  std::map<std::string, int> lookups_;
};

// One GET as a transfer of the loop, which keeps its connection for later requests (unlike the
// HTTP client's) and tells the journal when libcurl starts a name lookup for it.
class Probe final : public LoopTransfer {
 public:
  Probe(Journal& journal, std::string label, std::string url, std::string host)
      : journal_(journal), label_(std::move(label)), url_(std::move(url)), host_(std::move(host)) {}

  CURL* open_request() override {
    if (easy_ || opened_) return nullptr;
    opened_ = true;
    easy_ = make_curl_easy();
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_RESOLVER_START_FUNCTION, &Probe::on_lookup_start);
    curl_easy_setopt(h, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Probe::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_);
    return h;
  }
  std::string host_to_look_up() const override { return host_; }
  void request_ended(CURLcode result, std::string_view detail) override {
    easy_.reset();
    journal_.ended(label_, Ending{result, std::string(detail), body_});
  }
  void abandon(std::string_view reason) override {
    easy_.reset();
    journal_.ended(label_, Ending{CURLE_ABORTED_BY_CALLBACK, std::string(reason), body_});
  }

 private:
  static int on_lookup_start(void*, void*, void* self) {
    auto* probe = static_cast<Probe*>(self);
    probe->journal_.lookup_started(probe->host_);
    return 0;
  }
  static size_t on_body(char* bytes, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
  }

  Journal& journal_;
  std::string label_;
  std::string url_;
  std::string host_;
  bool opened_ = false;
  std::string body_;
  CurlEasy easy_;
};

// An HTTP/1.1 server on 127.0.0.1 that keeps each connection for further requests. "/held"
// answers half its body and the rest only once released; every other path answers "ok".
class KeepAliveServer {
 public:
  struct Seen {
    int connection;
    std::string target;
  };

  KeepAliveServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;
  ~KeepAliveServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      released_ = true;
      changed_.notify_all();
    }
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listen_fd_);
  }

  int port() const { return port_; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until `target` has been asked for, and says on which connection (-1: never).
  int wait_for_request(const std::string& target) {
    std::unique_lock lock(mutex_);
    int connection = -1;
    changed_.wait_for(lock, kPatience, [&] {
      for (const Seen& seen : seen_) {
        if (seen.target == target) connection = seen.connection;
      }
      return connection >= 0;
    });
    return connection;
  }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void accept_loop() {
    int next = 0;
    while (!stopping()) {
      pollfd ready{listen_fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections_.emplace_back([this, fd, number = next++] { serve(fd, number); });
    }
  }

  void serve(int fd, int number) {
    std::string received;
    while (!stopping()) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
      for (auto end = received.find("\r\n\r\n"); end != std::string::npos;
           end = received.find("\r\n\r\n")) {
        const std::string head = received.substr(0, end);
        received.erase(0, end + 4);
        const auto first_space = head.find(' ');
        const std::string target =
            head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(Seen{number, target});
          changed_.notify_all();
        }
        if (target == "/held") {
          send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhe");
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return released_; });
          lock.unlock();
          send_all(fd, "ld");
        } else {
          send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
      }
    }
    ::close(fd);
  }

  static void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool released_ = false;
  std::vector<Seen> seen_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

class LookupSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TESSORA_SILENT_RESOLVER") == nullptr) {
      GTEST_SKIP() << "runs only under silent-resolver.sh";
    }
    ASSERT_TRUE(names_.bound()) << "cannot listen on 127.0.0.1:53";
  }

  void start(const std::string& label, const std::string& host, const std::string& path = "/") {
    const std::string url = "http://" + host + ":" + std::to_string(port_) + path;
    loop_.start(std::make_unique<Probe>(journal_, label, url, host));
  }
  // A request to an address, started after everything before it: it ends only after the loop
  // has handed each of those to libcurl, which starts their lookups as it takes them.
  void pass_a_request_to_an_address() {
    loop_.start(std::make_unique<Probe>(journal_, "sentinel", server_.origin() + "/", ""));
    ASSERT_TRUE(journal_.wait_for([](const auto& e) { return e.contains("sentinel"); }));
    EXPECT_EQ(journal_.endings().find("sentinel")->second.result, CURLE_OK);
  }

  SilentNameServer names_;
  LoopbackServer server_{LoopbackTransport::Plain,
                         [](const LoopbackRequest&, LoopbackConnection& c) {
                           c.send(http_response(200, "OK", {"Content-Length: 2"}, "ok"));
                         }};
  int port_ = server_.port();
  Journal journal_;
  TransferLoop loop_;
};

TEST_F(LookupSlotsTest, FourLookupsRunAtOnceAndTheOthersStartAsTheyEnd) {
  constexpr int kHosts = 9;
  for (int i = 0; i < kHosts; ++i) {
    const std::string host = "n" + std::to_string(i) + ".hang.test";
    start(host, host);
  }
  pass_a_request_to_an_address();
  EXPECT_EQ(journal_.all_lookups(), 4) << "lookups started while none has ended";

  // Each refused lookup frees a place for one that waited.
  names_.refuse_all();
  ASSERT_TRUE(journal_.wait_for_endings(kHosts + 1));
  for (int i = 0; i < kHosts; ++i) {
    const std::string host = "n" + std::to_string(i) + ".hang.test";
    SCOPED_TRACE(host);
    EXPECT_EQ(journal_.lookups()[host], 1);
    const Ending ending = journal_.endings().find(host)->second;
    EXPECT_EQ(ending.result, CURLE_COULDNT_RESOLVE_HOST);
    EXPECT_EQ(ending.detail, "Could not resolve host: " + host);
  }
}

TEST_F(LookupSlotsTest, RequestsWaitingForANameThatFailsEndWithThatLookupsFailure) {
  // Two names, each with requests waiting behind its one lookup: each waiting request ends with
  // the failure of its own name, which was asked once.
  const std::vector<std::string> hosts = {"shared.hang.test", "other.hang.test"};
  constexpr int kPerHost = 12;
  for (int i = 0; i < kPerHost; ++i) {
    for (const auto& host : hosts) start(host, host);
  }
  pass_a_request_to_an_address();
  names_.refuse_all();
  ASSERT_TRUE(journal_.wait_for_endings(hosts.size() * kPerHost + 1));

  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(journal_.lookups()[host], 1) << "lookups of the name";
    const auto endings = journal_.endings();
    const auto [first, last] = endings.equal_range(host);
    EXPECT_EQ(std::distance(first, last), kPerHost);
    for (auto it = first; it != last; ++it) {
      EXPECT_EQ(it->second.result, CURLE_COULDNT_RESOLVE_HOST);
      EXPECT_EQ(it->second.detail, "Could not resolve host: " + host);
    }
  }
}

TEST_F(LookupSlotsTest, ARequestOnAConnectionAlreadyMadeLetsTheNextLookupOfItsHostStart) {
  KeepAliveServer keep;
  ASSERT_GT(keep.port(), 0);
  port_ = keep.port();
  const std::string host = "answered.hang.test";

  start("first", host, "/first");
  ASSERT_TRUE(journal_.wait_for([](const auto& e) { return e.contains("first"); }));
  ASSERT_EQ(journal_.endings().find("first")->second.body, "ok");
  const int first_connection = keep.wait_for_request("/first");

  // Goes out on the first request's connection, and stays unfinished until released.
  start("held", host, "/held");
  ASSERT_EQ(keep.wait_for_request("/held"), first_connection) << "the connection was not reused";

  // Needs a connection of its own; its host's lookup may start while the held request runs.
  start("after", host, "/after");
  const bool after_ended = journal_.wait_for([](const auto& e) { return e.contains("after"); });
  const bool held_ended = journal_.has_ended("held");
  keep.release();
  ASSERT_TRUE(after_ended) << "the request waited for the held one to end";
  EXPECT_FALSE(held_ended);
  EXPECT_EQ(journal_.endings().find("after")->second.body, "ok");
  EXPECT_NE(keep.wait_for_request("/after"), first_connection);

  ASSERT_TRUE(journal_.wait_for([](const auto& e) { return e.contains("held"); }));
  const Ending held = journal_.endings().find("held")->second;
  EXPECT_EQ(held.result, CURLE_OK) << held.detail;
  EXPECT_EQ(held.body, "held");
}

}  // namespace
}  // namespace tessora::http
