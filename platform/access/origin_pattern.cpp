/*
 * Compiles an origin text into a UrlPattern shared by all copies, and tests page URLs against it.
 * compile fills empty search, hash and root paths with wildcards, so a pattern naming only scheme
 * and host admits every page under that origin.
 */
#include "access/origin_pattern.hpp"

#include "url/parsed_url.hpp"

namespace tessora {

Result<OriginPattern, UrlPatternError> OriginPattern::compile(std::string_view text) {
  auto parsed = parse_url_pattern_constructor_string(text);
  if (!parsed.ok()) return Err{std::move(parsed).error()};
  UrlPatternInit init = std::move(parsed).value();
  if (!init.protocol) {
    return Err{UrlPatternError{UrlPatternErrorKind::MissingProtocol,
                               "'" + std::string(text) + "' names no protocol"}};
  }
  if (!init.search || init.search->empty()) init.search = "*";
  if (!init.hash || init.hash->empty()) init.hash = "*";
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
  auto compiled = UrlPattern::create(init);
  if (!compiled.ok()) return Err{std::move(compiled).error()};
  return OriginPattern(std::string(text),
                       std::make_shared<const UrlPattern>(std::move(compiled).value()));
}

bool OriginPattern::matches(const url::ParsedUrl& page_url) const {
  const auto result = compiled_->test(page_url);
  // An error from test counts as no match.
  return result.ok() && result.value();
}

}  // namespace tessora

namespace tessora {

// Matches against precomputed component texts, so a cached caller is tested without rebuilding its
// URL parts.
bool OriginPattern::matches(const UrlComponentTexts& page_components) const {
  const auto result = compiled_->test(page_components);
  return result.ok() && result.value();
}

}  // namespace tessora
