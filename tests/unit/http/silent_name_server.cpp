#include "silent_name_server.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tessora::testing {

SilentNameServer::SilentNameServer() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bound_ = socket_ >= 0 &&
           ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (bound_) thread_ = std::thread([this] { serve(); });
}

SilentNameServer::~SilentNameServer() {
  // Set before the join: serve's poll times out every 50 ms, so the thread sees the flag soon
  // after. The socket is closed only after the join, so the thread never reads a closed
  // descriptor.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

std::size_t SilentNameServer::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

void SilentNameServer::refuse_all() {
  std::lock_guard lock(mutex_);
  // Set under the same lock as the flush, so serve cannot keep a query after the kept ones were
  // answered.
  refusing_ = true;
  for (auto& kept : kept_) refuse(kept);
  kept_.clear();
}

void SilentNameServer::serve() {
  while (!stopping_) {
    // Bounded waits, so that the destructor's stop is seen.
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    Query query;
    query.bytes.resize(512);
    socklen_t length = sizeof query.from;
    const ssize_t got = ::recvfrom(socket_, query.bytes.data(), query.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&query.from), &length);
    if (got < 12) continue;  // shorter than a message header
    query.bytes.resize(static_cast<std::size_t>(got));
    std::lock_guard lock(mutex_);
    ++queries_;
    if (refusing_) {
      refuse(query);
    } else {
      kept_.push_back(std::move(query));
    }
  }
}

void SilentNameServer::refuse(Query& query) {
  // The query itself, marked as a response with the code REFUSED.
  query.bytes[2] = static_cast<char>(query.bytes[2] | '\x80');
  query.bytes[3] = static_cast<char>((query.bytes[3] & '\xf0') | 5);
  ::sendto(socket_, query.bytes.data(), query.bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&query.from), sizeof query.from);
}

std::size_t process_threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

}  // namespace tessora::testing
