#include "webkit/navigation_hosts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessora {

namespace {

bool is_subdomain_of(std::string_view host, std::string_view domain) {
  // The dot is part of the suffix: the bare domain and look-alike names ("evil<domain>") fail.
  if (host.size() < domain.size() + 1) return false;
  std::string_view tail = host.substr(host.size() - domain.size() - 1);
  return tail.front() == '.' && tail.substr(1) == domain;
}

std::string escaped_for_url_filter(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

// The webview hands the rules its own canonical URLs: lower-case scheme and host, user
// information (if any) ending in the last "@" before the path, and a path that starts with "/"
// right after the host or the port. The port must be digits followed by that "/", so that a user
// name that looks like an allowed host ("https://<allowed>:x@elsewhere/") matches no rule.
constexpr std::string_view kSchemeAndUser = "^https?://([^/]*@)?";
constexpr std::string_view kPortAndPath = "(:[0-9]+)?/";

nlohmann::json top_level_document(std::string_view url_filter) {
  return {{"url-filter", url_filter},
          {"url-filter-is-case-sensitive", false},
          {"resource-type", {"document"}},
          {"load-context", {"top-frame"}}};
}

}  // namespace

bool NavigationHosts::allows_host(std::string_view host) const {
  for (const std::string& allowed : exact_hosts) {
    if (host == allowed) return true;
  }
  for (const std::string& domain : parent_domains) {
    if (is_subdomain_of(host, domain)) return true;
  }
  return false;
}

std::string exact_host_url_filter(std::string_view host) {
  return std::string(kSchemeAndUser) + escaped_for_url_filter(host) + std::string(kPortAndPath);
}

std::string parent_domain_url_filter(std::string_view domain) {
  return std::string(kSchemeAndUser) + "[^/:@]*\\." + escaped_for_url_filter(domain) +
         std::string(kPortAndPath);
}

std::string top_level_content_rules(const NavigationHosts& hosts) {
  // Block first, then one exception per allowed host: the rule compiler takes no "|".
  nlohmann::json rules = nlohmann::json::array();
  rules.push_back({{"trigger", top_level_document("^https?://")}, {"action", {{"type", "block"}}}});
  auto allow = [&rules](const std::string& url_filter) {
    rules.push_back({{"trigger", top_level_document(url_filter)},
                     {"action", {{"type", "ignore-previous-rules"}}}});
  };
  for (const std::string& host : hosts.exact_hosts) allow(exact_host_url_filter(host));
  for (const std::string& domain : hosts.parent_domains) allow(parent_domain_url_filter(domain));
  return rules.dump();
}

bool governed_by_top_level_rules(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  auto is = [scheme = url.substr(0, colon)](std::string_view name) {
    return std::equal(scheme.begin(), scheme.end(), name.begin(), name.end(), [](char a, char b) {
      return a == b || (a >= 'A' && a <= 'Z' && a - 'A' + 'a' == b);
    });
  };
  return is("http") || is("https");
}

}  // namespace tessora
