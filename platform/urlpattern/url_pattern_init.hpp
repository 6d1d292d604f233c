// The component dictionary of a URL pattern, and how one is completed from a base URL and
// canonicalized.
#pragma once

#include <optional>
#include <string>

namespace tessora {

struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  bool operator==(const UrlPatternInit&) const = default;
};

namespace urlpattern_detail {

enum class InitType { Pattern, Url };

// Fills in components from the base URL and escapes (pattern) or canonicalizes (url) each given
// component. `defaults` seeds the result (absent fields for patterns, empty texts for URLs).
// Raises BaseUrl or Canonicalize failures.
UrlPatternInit process_url_pattern_init(const UrlPatternInit& init, InitType type,
                                        const UrlPatternInit& defaults);

// Splits a constructor string ("https://example.com/:id?q#h") into its component patterns.
UrlPatternInit parse_constructor_string(std::string_view input);

}  // namespace urlpattern_detail
}  // namespace tessora
