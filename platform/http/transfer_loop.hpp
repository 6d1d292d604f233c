// One thread that drives every HTTP transfer of the process with libcurl's multi interface, so
// that a transfer waiting for its peer holds no thread of its own.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/lookup_gate.hpp"

namespace tessora::http {

// A transfer as the loop sees it: one or more requests in a row (a redirect starts the next),
// each on an easy handle that the transfer owns.
class LoopTransfer {
 public:
  virtual ~LoopTransfer() = default;
  // The handle of the next request, ready to run, or null when the transfer is over (its
  // outcome has then been delivered).
  virtual CURL* open_request() = 0;
  // The host name that the open request's connection looks up; empty when it names an address.
  virtual std::string host_to_look_up() const = 0;
  // The running request ended with `result`, which `detail` words as libcurl did; the loop has
  // already taken its handle back.
  virtual void request_ended(CURLcode result, std::string_view detail) = 0;
  // The loop gives up on the transfer before it is over (it stops, or the transfer failed in a
  // way that leaves it no next step): deliver a failure worded by `reason`.
  virtual void abandon(std::string_view reason) = 0;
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

  // A request of the loop; defined with the loop.
  struct Request;

 private:
  // libcurl's word that a request's name lookup is over: a socket for its connection was made,
  // or its request is about to go out (on a connection it shares).
  static int on_socket_made(void* user, curl_socket_t socket, curlsocktype purpose);
  static int on_connection_ready(void* user, char* remote_ip, char* local_ip, int remote_port,
                                 int local_port);

  void run();
  void take_new_transfers();
  void launch(std::unique_ptr<LoopTransfer> transfer);
  void add_request(std::unique_ptr<Request> request);
  void request_ended(std::unique_ptr<Request> request, CURLcode result);
  void deliver_ending(std::unique_ptr<LoopTransfer> transfer, CURLcode result,
                      std::string_view detail);
  void finish_ended_requests();
  void admit_waiting_lookups();
  void lookup_over(Request& request);
  void share_failed_lookup(const std::string& host, CURLcode result, std::string_view detail);
  // The transfer is over: with `failure`, it is told so first, since it had no outcome yet.
  void end_transfer(std::unique_ptr<LoopTransfer> transfer,
                    std::optional<std::string_view> failure);

  CURLM* multi_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<LoopTransfer>> incoming_;
  std::size_t active_ = 0;
  bool stopping_ = false;
  // Touched by the loop's thread only.
  std::unordered_map<CURL*, std::unique_ptr<Request>> running_;
  // Requests whose name lookup waits for another one of the same host, or for a free place.
  std::deque<std::unique_ptr<Request>> waiting_;
  LookupGate lookups_;
  std::thread thread_;
};

}  // namespace tessora::http
