#include "navigation_filter.hpp"

#include <array>
#include <string>
#include <string_view>

#include "tessora/deployment.hpp"

namespace tessora {

namespace {

bool ends_with_subdomain_of(std::string_view host, std::string_view domain) {
  // The dot is part of the suffix: the bare domain and look-alike names ("evil<domain>") fail.
  if (host.size() < domain.size() + 1) return false;
  std::string_view tail = host.substr(host.size() - domain.size() - 1);
  return tail.front() == '.' && tail.substr(1) == domain;
}

}  // namespace

bool is_allowed_navigation(const url::ParsedUrl& target) {
  const std::string& scheme = target.scheme_text();
  if (scheme != "http" && scheme != "https") return true;
  std::optional<std::string> host = target.host_text();
  if (!host) return false;
  const std::array<std::string_view, 5> exact_hosts{
      "localhost", "127.0.0.1", deployment::kLocalHost, deployment::kProductionHost,
      deployment::kLegacyHost};
  for (std::string_view allowed : exact_hosts) {
    if (*host == allowed) return true;
  }
  if (ends_with_subdomain_of(*host, deployment::kAuthDomain)) return true;
  return ends_with_subdomain_of(*host, deployment::kPaymentDomain);
}

bool filter_navigation_with(const url::ParsedUrl& target, const StderrWriter& write) {
  if (is_allowed_navigation(target)) return true;
  std::string line = "[nav-policy] Blocked: ";
  line += target.scheme_text();
  line += "://";
  line += target.host_text().value_or("<unknown>");
  line += '\n';
  write(line);
  return false;
}

bool filter_navigation(const url::ParsedUrl& target) {
  return filter_navigation_with(target, write_stderr);
}

}  // namespace tessora
