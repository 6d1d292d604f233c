// Transfers whose host name the name server never answers wait without a thread each: one lookup
// per host runs, the transfers behind it wait for it and, when it fails, fail with its words.
// Runs under silent-resolver.sh, whose name server is this test's own UDP socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_client.hpp"
#include "http/transfer_loop.hpp"
#include "loopback_server.hpp"

namespace tessora::http {
namespace {

using namespace std::chrono_literals;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;

constexpr std::size_t kChecks = 64;

std::size_t process_threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

// The name server on 127.0.0.1:53: it keeps every query unanswered until refuse_all(), then
// refuses the kept ones and every later one.
class SilentNameServer {
 public:
  SilentNameServer() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = socket_ >= 0 &&
             ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (bound_) thread_ = std::thread([this] { serve(); });
  }
  ~SilentNameServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  bool bound() const { return bound_; }

  std::size_t queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  void refuse_all() {
    std::lock_guard lock(mutex_);
    refusing_ = true;
    for (auto& kept : kept_) refuse(kept);
    kept_.clear();
  }

 private:
  struct Query {
    std::vector<char> bytes;
    sockaddr_in from{};
  };

  void serve() {
    while (!stopping_) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      Query query;
      query.bytes.resize(512);
      socklen_t length = sizeof query.from;
      const ssize_t got = ::recvfrom(socket_, query.bytes.data(), query.bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&query.from), &length);
      if (got < 12) continue;
      query.bytes.resize(static_cast<std::size_t>(got));
      std::lock_guard lock(mutex_);
      ++queries_;
      if (refusing_) {
        refuse(query);
      } else {
        kept_.push_back(std::move(query));
      }
    }
  }

  // The query sent back as a response with the code REFUSED.
  void refuse(Query& query) {
    query.bytes[2] = static_cast<char>(query.bytes[2] | '\x80');
    query.bytes[3] = static_cast<char>((query.bytes[3] & '\xf0') | 5);
    ::sendto(socket_, query.bytes.data(), query.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&query.from), sizeof query.from);
  }

  int socket_ = -1;
  bool bound_ = false;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::size_t queries_ = 0;
  bool refusing_ = false;
  std::vector<Query> kept_;
  std::thread thread_;
};

// Outcomes of many transfers, gathered as they end.
class Outcomes {
 public:
  DoneHandler handler() {
    return [this](Result<void, HttpError> outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return outcomes_.size() >= count; });
  }
  std::vector<Result<void, HttpError>> taken() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Result<void, HttpError>> outcomes_;
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

HttpClientConfig config_on(TransferLoop& loop) {
  HttpClientConfig config;
  config.user_agent = "tessora-test/1.0";
  config.loop = &loop;
  return config;
}

class HungLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TESSORA_SILENT_RESOLVER") == nullptr) {
      GTEST_SKIP() << "runs only under silent-resolver.sh";
    }
    ASSERT_TRUE(names_.bound()) << "cannot listen on 127.0.0.1:53";
  }

  void get(const std::string& url, DoneHandler done) {
    client_.get(
        url, {}, [](const HttpResponseHead&) { return true; },
        [](std::span<const std::uint8_t>) {}, std::move(done));
  }

  SilentNameServer names_;
  LoopbackServer server_{LoopbackTransport::Plain,
                         [](const LoopbackRequest&, LoopbackConnection& c) {
                           c.send(http_response(200, "OK", {"Content-Length: 2"}, "ok"));
                         }};
  TransferLoop loop_;
  HttpClient client_{config_on(loop_)};
};

TEST_F(HungLookupTest, SixtyFourTransfersToAnUnansweredNameHoldAboutOneThreadAndFailAlike) {
  const std::size_t before = process_threads();
  const std::string url = "http://updates.hang.test:" + std::to_string(server_.port()) + "/";
  Outcomes hung;
  for (std::size_t i = 0; i < kChecks; ++i) get(url, hung.handler());
  // A transfer to an address, started after them, ends once the loop has started all of them.
  Outcomes sentinel;
  get(server_.origin() + "/", sentinel.handler());
  ASSERT_TRUE(sentinel.wait_for(1));
  ASSERT_TRUE(sentinel.taken()[0].ok()) << "a transfer to an address waited for a name";
  ASSERT_TRUE(eventually([&] { return names_.queries() > 0; }));

  const std::size_t during = process_threads();
  // One lookup's thread, and the loopback server's thread for the sentinel's connection.
  EXPECT_LE(during, before + 3) << "threads before: " << before << ", with the lookups hanging: "
                                << during;
  EXPECT_EQ(loop_.active_transfers(), kChecks);

  names_.refuse_all();
  ASSERT_TRUE(hung.wait_for(kChecks));
  for (const auto& outcome : hung.taken()) {
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().describe(), "error sending request for url (" + url + ")");
    EXPECT_EQ(outcome.error().detail, "Could not resolve host: updates.hang.test");
  }
}

TEST_F(HungLookupTest, TransfersWaitingForANameThatAnswersAllGoThrough) {
  const std::string url = "http://answered.hang.test:" + std::to_string(server_.port()) + "/";
  Outcomes answered;
  constexpr std::size_t kTransfers = 16;
  for (std::size_t i = 0; i < kTransfers; ++i) get(url, answered.handler());
  ASSERT_TRUE(answered.wait_for(kTransfers));
  for (const auto& outcome : answered.taken()) {
    EXPECT_TRUE(outcome.ok()) << outcome.error().describe() << ": " << outcome.error().detail;
  }
  EXPECT_EQ(server_.requests().size(), kTransfers);
}

}  // namespace
}  // namespace tessora::http
