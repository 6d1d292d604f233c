/*
 * Tracks running name lookups as a set of hosts, bounding their total and allowing one per host.
 */
#include "http/lookup_gate.hpp"

namespace tessora::http {

bool LookupGate::try_start(const std::string& host) {
  if (running_.size() >= most_at_once_ || running_.contains(host)) return false;
  running_.insert(host);
  return true;
}

void LookupGate::finished(const std::string& host) {
  running_.erase(host);
}

}  // namespace tessora::http
