/*
 * Lets the main window reach http and https targets only on the allowed hosts and passes every
 * other scheme through. Each refused target is reported on standard error, through a writer
 * parameter so that tests can capture the line.
 */
#include "navigation_filter.hpp"

#include <string>
#include <string_view>

#include "tessora/deployment.hpp"

namespace tessora {

NavigationHosts navigation_allow_list() {
  return NavigationHosts{
      .exact_hosts = {"localhost", "127.0.0.1", std::string(deployment::kLocalHost),
                      std::string(deployment::kProductionHost),
                      std::string(deployment::kLegacyHost)},
      .parent_domains = {std::string(deployment::kAuthDomain),
                         std::string(deployment::kPaymentDomain)},
  };
}

bool is_allowed_navigation(const url::ParsedUrl& target) {
  const std::string& scheme = target.scheme_text();
  // Only web schemes are checked; a target under any other scheme passes whatever its host.
  if (scheme != "http" && scheme != "https") return true;
  std::optional<std::string> host = target.host_text();
  if (!host) return false;
  return navigation_allow_list().allows_host(*host);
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
