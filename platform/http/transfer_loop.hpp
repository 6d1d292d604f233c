// One thread that drives every HTTP transfer of the process with libcurl's multi interface, so
// that a transfer waiting for its peer holds no thread of its own.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessora::http {

// A transfer as the loop sees it: one or more requests in a row (a redirect starts the next),
// each on an easy handle that the transfer owns.
class LoopTransfer {
 public:
  virtual ~LoopTransfer() = default;
  // The handle of the next request, ready to run, or null when the transfer is over (its
  // outcome has then been delivered).
  virtual CURL* open_request() = 0;
  // The running request ended with `result`; the loop has already taken its handle back.
  virtual void request_ended(CURLcode result) = 0;
  // The loop stops before the transfer is over: deliver a failure.
  virtual void abandon() = 0;
};

class TransferLoop {
 public:
  TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;
  // Transfers still running are abandoned (they report their failure) before the thread ends.
  ~TransferLoop();

  // The loop of the process, started on first use and never stopped: a transfer may still be
  // waiting on it when the process ends.
  static TransferLoop& shared();

  // Hands the transfer to the loop's thread, where every call into it happens from now on.
  void start(std::unique_ptr<LoopTransfer> transfer);

  // Transfers handed over and not yet over.
  std::size_t active_transfers() const;

 private:
  void run();
  void take_new_transfers();
  void launch(std::unique_ptr<LoopTransfer> transfer);
  void finish_ended_requests();

  CURLM* multi_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<LoopTransfer>> incoming_;
  std::size_t active_ = 0;
  bool stopping_ = false;
  // Touched by the loop's thread only.
  std::unordered_map<CURL*, std::unique_ptr<LoopTransfer>> running_;
  std::thread thread_;
};

}  // namespace tessora::http
