// The hosts that a window's top-level document may reach over http and https, in a form that
// both a navigation filter and the webview's network layer can apply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessora {

struct NavigationHosts {
  // Allowed on any port.
  std::vector<std::string> exact_hosts;
  // Every subdomain of these, at any depth, on any port; never the domain itself.
  std::vector<std::string> parent_domains;

  // `host` is a normalised host text (lower case, ASCII form), as the URL parser writes it.
  bool allows_host(std::string_view host) const;
};

// Content rules (the webview's JSON rule-list format) that block every top-level http and https
// document whose host `hosts` does not allow, before its request is sent. Other schemes and
// sub-frames are left alone.
std::string top_level_content_rules(const NavigationHosts& hosts);

// Whether the rules above decide a top-level navigation to `url` (http and https, whatever the
// case of the scheme): such a navigation must not start before the rules are in place.
bool governed_by_top_level_rules(std::string_view url);

// The regular expression of one allowed exact host or parent domain, as the rules above use it
// (the rule compiler's subset of JavaScript regular expressions).
std::string exact_host_url_filter(std::string_view host);
std::string parent_domain_url_filter(std::string_view domain);

}  // namespace tessora
