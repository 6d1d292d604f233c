// URL patterns: compiled from a constructor string ("https://example.com/books/:id") or from a
// component dictionary, and tested against URLs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/pattern_error.hpp"
#include "urlpattern/url_pattern_init.hpp"

namespace tessora {

namespace url {
struct ParsedUrl;
}

struct UrlPatternOptions {
  bool ignore_case = false;
};

// The input of one component and its groups, in the pattern's group order; an optional group
// that did not take part is absent.
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  bool operator==(const UrlPatternComponentResult&) const = default;
};

// The eight component texts of a URL in the order protocol, username, password, hostname, port,
// pathname, search, hash: made once for a URL that is tested against many patterns.
struct UrlComponentTexts {
  static UrlComponentTexts of(const url::ParsedUrl& url);
  std::array<std::string, 8> values;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;  // the URL text and the base text, or the dictionary
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits a constructor string into its component patterns without compiling them, for callers
// that adjust components before compiling.
Result<UrlPatternInit, UrlPatternError> parse_url_pattern_constructor_string(
    std::string_view input);

class UrlPattern {
 public:
  // A constructor string, resolved against `base_url` when given. Without a base URL the string
  // must name its protocol.
  static Result<UrlPattern, UrlPatternError> create(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
      UrlPatternOptions options = {});
  static Result<UrlPattern, UrlPatternError> create(const UrlPatternInit& init,
                                                    UrlPatternOptions options = {});

  // A URL text (resolved against `base_url` when given): a text that does not parse as a URL
  // simply does not match.
  Result<bool, UrlPatternError> test(std::string_view input,
                                     std::optional<std::string_view> base_url = std::nullopt) const;
  // A dictionary; a base URL given beside it is an error, as the dictionary carries its own.
  Result<bool, UrlPatternError> test(const UrlPatternInit& input,
                                     std::optional<std::string_view> base_url = std::nullopt) const;
  Result<bool, UrlPatternError> test(const url::ParsedUrl& input) const;
  Result<bool, UrlPatternError> test(const UrlComponentTexts& input) const;

  Result<std::optional<UrlPatternResult>, UrlPatternError> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>, UrlPatternError> exec(
      const UrlPatternInit& input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>, UrlPatternError> exec(const url::ParsedUrl& input) const;

  // The normalized pattern string of each component.
  const std::string& protocol() const { return protocol_.pattern_string(); }
  const std::string& username() const { return username_.pattern_string(); }
  const std::string& password() const { return password_.pattern_string(); }
  const std::string& hostname() const { return hostname_.pattern_string(); }
  const std::string& port() const { return port_.pattern_string(); }
  const std::string& pathname() const { return pathname_.pattern_string(); }
  const std::string& search() const { return search_.pattern_string(); }
  const std::string& hash() const { return hash_.pattern_string(); }

  bool has_regexp_groups() const;

 private:
  using Components = std::array<std::string, 8>;
  UrlPattern() = default;
  static UrlPattern compile(const UrlPatternInit& init, UrlPatternOptions options);
  std::optional<UrlPatternResult> match(const Components& values,
                                        std::vector<UrlPatternInput> inputs) const;

  urlpattern_detail::Component protocol_, username_, password_, hostname_, port_, pathname_,
      search_, hash_;
};

}  // namespace tessora
