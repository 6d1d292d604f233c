// A thread with a chosen stack size whose body hands back one value, or fails.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace tessora {

namespace detail {

// The untyped thread underneath: runs `body` and records whether it ended by an escaping
// exception, after writing the thread's failure report on standard error.
class RawThread {
 public:
  static Result<RawThread, std::string> start(std::string name, std::size_t stack_size,
                                              std::function<void()> body);
  RawThread(RawThread&& other) noexcept;
  RawThread& operator=(RawThread&& other) noexcept;
  RawThread(const RawThread&) = delete;
  RawThread& operator=(const RawThread&) = delete;
  ~RawThread();

  // Joins the thread; answers whether the body returned normally. Once only.
  bool join();

  struct State;

 private:
  explicit RawThread(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace detail

template <class T>
class WorkerThread {
 public:
  // Starts `body` on a new thread with exactly `stack_size` bytes of stack; the error is the
  // system's description when the thread cannot be made.
  static Result<WorkerThread, std::string> start(std::string name, std::size_t stack_size,
                                                 std::function<T()> body) {
    auto slot = std::make_shared<std::optional<T>>();
    auto raw = detail::RawThread::start(std::move(name), stack_size,
                                        [slot, body = std::move(body)] { slot->emplace(body()); });
    if (!raw) return Err{std::move(raw).error()};
    return WorkerThread(std::move(raw).value(), std::move(slot));
  }

  // Waits for the body: its value, or nothing when it failed. Once only.
  std::optional<T> wait() {
    if (!thread_.join()) return std::nullopt;
    return std::move(*slot_);
  }

 private:
  WorkerThread(detail::RawThread thread, std::shared_ptr<std::optional<T>> slot)
      : thread_(std::move(thread)), slot_(std::move(slot)) {}

  detail::RawThread thread_;
  std::shared_ptr<std::optional<T>> slot_;
};

}  // namespace tessora
