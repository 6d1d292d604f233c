// A transfer handed to the loop always hears how it ended, even when one of its own steps fails
// by throwing: the loop then gives up on it with that failure and never opens it again.
#include "http/transfer_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "http/curl_handles.hpp"
#include "loopback_server.hpp"

namespace tessora::http {
namespace {

using namespace std::chrono_literals;

// What a transfer was told, shared with the test after the loop has taken the transfer.
struct Told {
  std::mutex mutex;
  std::condition_variable changed;
  int opened = 0;
  int ended = 0;
  std::optional<std::string> abandoned;

  bool wait_abandoned() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [this] { return abandoned.has_value(); });
  }
};

// One request to `url`; `throw_on` names the step that fails by throwing.
class ThrowingTransfer final : public LoopTransfer {
 public:
  enum class Step { open, end };
  ThrowingTransfer(std::shared_ptr<Told> told, std::string url, Step throw_on)
      : told_(std::move(told)), url_(std::move(url)), throw_on_(throw_on) {}

  CURL* open_request() override {
    {
      std::lock_guard lock(told_->mutex);
      ++told_->opened;
    }
    if (throw_on_ == Step::open) throw std::runtime_error("no request can be made");
    easy_ = make_curl_easy();
    curl_easy_setopt(easy_.get(), CURLOPT_URL, url_.c_str());
    return easy_.get();
  }
  std::string host_to_look_up() const override { return {}; }
  void request_ended(CURLcode, std::string_view) override {
    easy_.reset();
    {
      std::lock_guard lock(told_->mutex);
      ++told_->ended;
    }
    throw std::runtime_error("the answer cannot be kept");
  }
  void abandon(std::string_view reason) override {
    easy_.reset();
    std::lock_guard lock(told_->mutex);
    told_->abandoned = std::string(reason);
    told_->changed.notify_all();
  }

 private:
  std::shared_ptr<Told> told_;
  std::string url_;
  Step throw_on_;
  CurlEasy easy_;
};

struct ThrowingCase {
  const char* name;
  ThrowingTransfer::Step step;
  const char* reason;
  int ended;
};

void PrintTo(const ThrowingCase& c, std::ostream* out) {
  *out << c.name;
}

// The loop counts a transfer as over just after telling it so.
bool eventually_idle(const TransferLoop& loop) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (loop.active_transfers() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class TransferLoopThrowingStep : public ::testing::TestWithParam<ThrowingCase> {};

TEST_P(TransferLoopThrowingStep, GivesUpOnTheTransferWithTheFailureAndNeverReopensIt) {
  // Nothing listens there: the request ends at once, without a server to wait for.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(tessora::testing::unused_loopback_port()) + "/";
  TransferLoop loop;
  auto told = std::make_shared<Told>();
  loop.start(std::make_unique<ThrowingTransfer>(told, url, GetParam().step));

  ASSERT_TRUE(told->wait_abandoned()) << "the transfer ended without being told";
  std::lock_guard lock(told->mutex);
  EXPECT_EQ(*told->abandoned, GetParam().reason);
  EXPECT_EQ(told->opened, 1);
  EXPECT_EQ(told->ended, GetParam().ended);
  EXPECT_TRUE(eventually_idle(loop));
}

INSTANTIATE_TEST_SUITE_P(Steps, TransferLoopThrowingStep,
                         ::testing::Values(ThrowingCase{"opening", ThrowingTransfer::Step::open,
                                                        "no request can be made", 0},
                                           ThrowingCase{"ending", ThrowingTransfer::Step::end,
                                                        "the answer cannot be kept", 1}),
                         [](const ::testing::TestParamInfo<ThrowingCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tessora::http
