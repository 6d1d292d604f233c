// Transfers whose host name the name server never answers wait without a thread each: one lookup
// per host runs, the transfers behind it wait for it and, when it fails, fail with its words.
// Runs under silent-resolver.sh, whose name server is this test's own UDP socket.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_client.hpp"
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

constexpr std::size_t kChecks = 64;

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
        url, {}, [](const HttpResponseHead&) { return true; }, [](std::span<const std::uint8_t>) {},
        std::move(done));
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
  const std::size_t before = tessora::testing::process_threads();
  const std::string url = "http://updates.hang.test:" + std::to_string(server_.port()) + "/";
  Outcomes hung;
  for (std::size_t i = 0; i < kChecks; ++i) get(url, hung.handler());
  // A transfer to an address, started after them, ends once the loop has started all of them.
  Outcomes sentinel;
  get(server_.origin() + "/", sentinel.handler());
  ASSERT_TRUE(sentinel.wait_for(1));
  ASSERT_TRUE(sentinel.taken()[0].ok()) << "a transfer to an address waited for a name";
  ASSERT_TRUE(eventually([&] { return names_.queries() > 0; }));

  const std::size_t during = tessora::testing::process_threads();
  // One lookup's thread, and the loopback server's thread for the sentinel's connection.
  EXPECT_LE(during, before + 3) << "threads before: " << before
                                << ", with the lookups hanging: " << during;
  // The sentinel counts as over just after its outcome; the hung ones stay.
  EXPECT_TRUE(eventually([&] { return loop_.active_transfers() == kChecks; }));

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
