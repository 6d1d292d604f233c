// Which requests may start their name lookup. libcurl resolves every name on a thread of its own
// for as long as the lookup lasts, so a name server that never answers would cost a thread per
// request; instead one lookup runs per host, and a few at most in all, while the requests behind
// them wait. A lookup that answers serves the waiting ones from libcurl's name cache.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace tessora::http {

class LookupGate {
 public:
  explicit LookupGate(std::size_t most_at_once) : most_at_once_(most_at_once) {}

  // Whether a lookup of `host` may start now; one that may counts as running until finished().
  bool try_start(const std::string& host);
  void finished(const std::string& host);
  // Whether a lookup of `host` runs now.
  bool runs_for(const std::string& host) const { return running_.contains(host); }

 private:
  std::size_t most_at_once_;
  std::unordered_set<std::string> running_;
};

}  // namespace tessora::http
