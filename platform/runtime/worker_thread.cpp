/*
 * Runs a body on a new POSIX thread with a chosen stack size and records whether an exception
 * escaped it. start puts the name and body into a heap State, makes the thread on run_body, and
 * wraps that State in a RawThread. join waits at most once and reads the failure flag. The
 * destructor and move assignment both join first, so a RawThread never leaves a running thread
 * behind.
 */
#include "runtime/worker_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace tessora::detail {

// Kept behind a unique_ptr so that its address, which is handed to the new thread, stays put while
// the owning RawThread is moved.
struct RawThread::State {
  std::string name;
  std::function<void()> body;
  pthread_t thread{};
  bool joinable = false;
  bool failed = false;
};

namespace {

void report_failure(const std::string& name, const char* what) {
  std::fprintf(stderr, "thread '%s' failed: %s\n", name.c_str(), what);
  std::fflush(stderr);
}

void* run_body(void* argument) {
  auto* state = static_cast<RawThread::State*>(argument);
  // Thread names are limited to 15 bytes on this system; longer ones are cut.
  pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
  try {
    state->body();
  } catch (const std::exception& error) {
    report_failure(state->name, error.what());
    // Written by the thread and read by join only after pthread_join, which orders the two.
    state->failed = true;
  } catch (...) {
    report_failure(state->name, "unknown error");
    state->failed = true;
  }
  return nullptr;
}

std::string system_message(int code) {
  return std::system_category().message(code);
}

}  // namespace

RawThread::RawThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawThread::RawThread(RawThread&& other) noexcept = default;

RawThread& RawThread::operator=(RawThread&& other) noexcept {
  if (this != &other) {
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}

RawThread::~RawThread() {
  join();
}

Result<RawThread, std::string> RawThread::start(std::string name, std::size_t stack_size,
                                                std::function<void()> body) {
  auto state = std::make_unique<State>();
  state->name = std::move(name);
  state->body = std::move(body);

  pthread_attr_t attributes;
  if (const int rc = pthread_attr_init(&attributes); rc != 0) return Err{system_message(rc)};
  struct AttributesGuard {
    pthread_attr_t* attributes;
    // Runs on every return after a successful init, including success, since a thread already
    // created does not depend on its attributes object.
    ~AttributesGuard() { pthread_attr_destroy(attributes); }
  } guard{&attributes};
  if (const int rc = pthread_attr_setstacksize(&attributes, stack_size); rc != 0) {
    return Err{system_message(rc)};
  }
  if (const int rc = pthread_create(&state->thread, &attributes, run_body, state.get()); rc != 0) {
    return Err{system_message(rc)};
  }
  // Set only after pthread_create succeeds, so a failed start never joins a thread that was never
  // made.
  state->joinable = true;
  return RawThread(std::move(state));
}

bool RawThread::join() {
  // A moved-from RawThread answers false; a second call repeats the first join's outcome without
  // waiting.
  if (!state_ || !state_->joinable) return state_ && !state_->failed;
  pthread_join(state_->thread, nullptr);
  state_->joinable = false;
  return !state_->failed;
}

}  // namespace tessora::detail
