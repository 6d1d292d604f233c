// Makes command calls against the stand-in application and waits for their replies.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/command_call.hpp"

namespace tessora::testing {

// Collects the one reply of a call.
class ReplyProbe {
 public:
  ReplyProbe()
      : state_(std::make_shared<State>()), reply_([state = state_](CommandResult result) {
          std::lock_guard lock(state->mutex);
          ++state->deliveries;
          state->result.emplace(std::move(result));
          state->arrived.notify_all();
        }) {}

  const CommandReply& reply() const { return reply_; }
  bool sent() const { return reply_.sent(); }

  // Waits (bounded, so a lost reply fails the test instead of hanging it) for the reply.
  std::optional<CommandResult> wait() const {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_for(lock, std::chrono::seconds(30),
                             [&] { return state_->result.has_value(); });
    return state_->result;
  }
  int deliveries() const {
    std::lock_guard lock(state_->mutex);
    return state_->deliveries;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<CommandResult> result;
    int deliveries = 0;
  };
  std::shared_ptr<State> state_;
  CommandReply reply_;
};

inline std::string describe(const std::optional<CommandResult>& result) {
  if (!result) return "<no reply>";
  return result->ok() ? "ok: " + result->value() : "error: " + result->error();
}

}  // namespace tessora::testing
