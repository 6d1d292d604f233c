#include "http/transfer_loop.hpp"

#include <cstdio>
#include <exception>
#include <utility>

#include "base/no_unwind.hpp"
#include "http/curl_handles.hpp"

namespace tessora::http {
namespace {

// How long one wait for socket activity lasts at most; a wake-up cuts it short.
constexpr int kPollMilliseconds = 1000;

// Name lookups that run at once, each on a thread of libcurl's resolver.
constexpr std::size_t kLookupsAtOnce = 4;

constexpr std::string_view kLoopStopped = "the transfer loop stopped";

void report(std::string_view what) {
  std::fprintf(stderr, "[http] transfer loop: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
}

// Endings of a request that had not made a socket yet which say that its name has no answer:
// the requests waiting for the same name would end the same way.
bool is_failed_lookup(CURLcode result) {
  return result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
         result == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

struct TransferLoop::Request {
  TransferLoop* loop = nullptr;
  std::unique_ptr<LoopTransfer> transfer;
  CURL* easy = nullptr;
  std::string host;         // the name its connection looks up; empty for an address
  bool looking_up = false;  // holds a place of the lookup gate until its socket exists
  char error[CURL_ERROR_SIZE] = {};

  std::string detail(CURLcode result) const {
    return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(result));
  }
};

TransferLoop::TransferLoop() : lookups_(kLookupsAtOnce) {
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
    transfer->abandon(kLoopStopped);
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

int TransferLoop::on_socket_made(void* user, curl_socket_t /*socket*/, curlsocktype purpose) {
  // A connection's socket is made once its name is resolved (or was found in the cache).
  if (purpose == CURLSOCKTYPE_IPCXN) {
    auto* request = static_cast<Request*>(user);
    request->loop->lookup_over(*request);
  }
  return CURL_SOCKOPT_OK;
}

int TransferLoop::on_connection_ready(void* user, char* /*remote_ip*/, char* /*local_ip*/,
                                      int /*remote_port*/, int /*local_port*/) {
  // A request that shares a connection already made never makes a socket of its own.
  auto* request = static_cast<Request*>(user);
  request->loop->lookup_over(*request);
  return CURL_PREREQFUNC_OK;
}

void TransferLoop::lookup_over(Request& request) {
  if (!request.looking_up) return;
  request.looking_up = false;
  lookups_.finished(request.host);
}

void TransferLoop::end_transfer(std::unique_ptr<LoopTransfer> transfer,
                                std::optional<std::string_view> failure) {
  if (failure) {
    // A transfer is never dropped without its outcome: a step that failed is its outcome.
    report(*failure);
    try {
      transfer->abandon(*failure);
    } catch (const std::exception& error) {
      report(error.what());
    } catch (...) {
      report("a transfer failed as it was abandoned");
    }
  }
  transfer.reset();
  std::lock_guard lock(mutex_);
  --active_;
}

void TransferLoop::launch(std::unique_ptr<LoopTransfer> transfer) {
  auto request = std::make_unique<Request>();
  try {
    request->easy = transfer->open_request();
    if (request->easy != nullptr) request->host = transfer->host_to_look_up();
  } catch (...) {
    return end_transfer(std::move(transfer),
                        failure_text(std::current_exception(), "the transfer failed"));
  }
  if (request->easy == nullptr) return end_transfer(std::move(transfer), std::nullopt);
  request->loop = this;
  request->transfer = std::move(transfer);
  if (!request->host.empty()) {
    if (!lookups_.try_start(request->host)) {
      waiting_.push_back(std::move(request));
      return;
    }
    request->looking_up = true;
  }
  add_request(std::move(request));
}

void TransferLoop::add_request(std::unique_ptr<Request> request) {
  CURL* easy = request->easy;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &TransferLoop::on_socket_made);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &TransferLoop::on_connection_ready);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, request.get());
  if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
    running_.emplace(easy, std::move(request));
    return;
  }
  lookup_over(*request);
  request_ended(std::move(request), CURLE_OUT_OF_MEMORY);
}

void TransferLoop::request_ended(std::unique_ptr<Request> request, CURLcode result) {
  const std::string detail = request->detail(result);
  deliver_ending(std::move(request->transfer), result, detail);
}

void TransferLoop::deliver_ending(std::unique_ptr<LoopTransfer> transfer, CURLcode result,
                                  std::string_view detail) {
  try {
    transfer->request_ended(result, detail);
  } catch (...) {
    // Opening another request now could repeat one that already went out.
    return end_transfer(std::move(transfer),
                        failure_text(std::current_exception(), "the transfer failed"));
  }
  launch(std::move(transfer));
}

void TransferLoop::share_failed_lookup(const std::string& host, CURLcode result,
                                       std::string_view detail) {
  std::vector<std::unique_ptr<Request>> same_name;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if ((*it)->host == host) {
      same_name.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& request : same_name) deliver_ending(std::move(request->transfer), result, detail);
}

void TransferLoop::admit_waiting_lookups() {
  std::vector<std::unique_ptr<Request>> admitted;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (lookups_.try_start((*it)->host)) {
      (*it)->looking_up = true;
      admitted.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& request : admitted) add_request(std::move(request));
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
    std::unique_ptr<Request> request = std::move(found->second);
    running_.erase(found);
    if (request->looking_up) {
      lookup_over(*request);
      // The requests that wait for this name would only ask again, one after another.
      if (is_failed_lookup(result)) {
        share_failed_lookup(request->host, result, request->detail(result));
      }
    }
    request_ended(std::move(request), result);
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
    admit_waiting_lookups();
    curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
  std::vector<std::unique_ptr<LoopTransfer>> left;
  {
    std::lock_guard lock(mutex_);
    for (auto& transfer : incoming_) left.push_back(std::move(transfer));
    incoming_.clear();
  }
  for (auto& request : waiting_) left.push_back(std::move(request->transfer));
  waiting_.clear();
  for (auto& [easy, request] : running_) {
    curl_multi_remove_handle(multi_, easy);
    left.push_back(std::move(request->transfer));
  }
  running_.clear();
  for (auto& transfer : left) {
    try {
      transfer->abandon(kLoopStopped);
    } catch (const std::exception& error) {
      report(error.what());
    } catch (...) {
      report("a transfer failed as it was abandoned");
    }
  }
  std::lock_guard lock(mutex_);
  active_ -= left.size();
}

}  // namespace tessora::http
