#include "http/transfer_loop.hpp"

#include <cstdio>
#include <exception>

#include "http/curl_handles.hpp"

namespace tessora::http {
namespace {

// How long one wait for socket activity lasts at most; a wake-up cuts it short.
constexpr int kPollMilliseconds = 1000;

void report(const char* what) {
  std::fprintf(stderr, "[http] transfer loop: %s\n", what);
  std::fflush(stderr);
}

}  // namespace

TransferLoop::TransferLoop() {
  ensure_curl_global_init();
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

TransferLoop::~TransferLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  thread_.join();
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

TransferLoop& TransferLoop::shared() {
  // Deliberately never destroyed: see shared()'s declaration.
  static TransferLoop* const loop = new TransferLoop();
  return *loop;
}

void TransferLoop::start(std::unique_ptr<LoopTransfer> transfer) {
  if (multi_ == nullptr) {
    transfer->abandon();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(transfer));
    ++active_;
  }
  curl_multi_wakeup(multi_);
}

std::size_t TransferLoop::active_transfers() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TransferLoop::launch(std::unique_ptr<LoopTransfer> transfer) {
  for (;;) {
    CURL* easy = nullptr;
    try {
      easy = transfer->open_request();
    } catch (const std::exception& error) {
      report(error.what());
    }
    if (easy == nullptr) break;
    if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
      running_.emplace(easy, std::move(transfer));
      return;
    }
    transfer->request_ended(CURLE_OUT_OF_MEMORY);
  }
  std::lock_guard lock(mutex_);
  --active_;
}

void TransferLoop::take_new_transfers() {
  std::vector<std::unique_ptr<LoopTransfer>> arrived;
  {
    std::lock_guard lock(mutex_);
    arrived.swap(incoming_);
  }
  for (auto& transfer : arrived) launch(std::move(transfer));
}

void TransferLoop::finish_ended_requests() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_, easy);
    auto found = running_.find(easy);
    if (found == running_.end()) continue;
    std::unique_ptr<LoopTransfer> transfer = std::move(found->second);
    running_.erase(found);
    try {
      transfer->request_ended(result);
    } catch (const std::exception& error) {
      report(error.what());
    }
    launch(std::move(transfer));
  }
}

void TransferLoop::run() {
  if (multi_ == nullptr) {
    report("libcurl could not make its multi handle; every transfer fails");
    return;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    take_new_transfers();
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    finish_ended_requests();
    curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
  std::vector<std::unique_ptr<LoopTransfer>> arrived;
  {
    std::lock_guard lock(mutex_);
    arrived.swap(incoming_);
    active_ -= arrived.size() + running_.size();
  }
  for (auto& transfer : arrived) transfer->abandon();
  for (auto& [easy, transfer] : running_) {
    curl_multi_remove_handle(multi_, easy);
    transfer->abandon();
  }
  running_.clear();
}

}  // namespace tessora::http
