// A name server for tests on 127.0.0.1:53 (in a namespace of their own, see silent-resolver.sh)
// that keeps every query unanswered until told to refuse them.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tessora::testing {

class SilentNameServer {
 public:
  SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  ~SilentNameServer();

  // False when 127.0.0.1:53 could not be taken (outside the namespace, or not as root).
  bool bound() const { return bound_; }
  // Queries received so far.
  std::size_t queries() const;
  // Refuses the queries kept so far and every later one: their lookups fail at once.
  void refuse_all();

 private:
  struct Query {
    std::vector<char> bytes;
    sockaddr_in from{};
  };
  void serve();
  void refuse(Query& query);

  int socket_ = -1;
  bool bound_ = false;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::size_t queries_ = 0;
  bool refusing_ = false;
  std::vector<Query> kept_;
  std::thread thread_;
};

// The threads of this process now.
std::size_t process_threads();

}  // namespace tessora::testing
