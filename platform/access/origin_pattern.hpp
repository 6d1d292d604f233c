// A remote page origin that the command-access table admits, as a URL pattern.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "urlpattern/url_pattern.hpp"

namespace tessora {

namespace url {
struct ParsedUrl;
}

class OriginPattern {
 public:
  // The text is a constructor string with a scheme ("https://app.example/*"). An absent or empty
  // search or hash, and a pathname that is absent, empty or "/", match anything.
  static Result<OriginPattern, UrlPatternError> compile(std::string_view text);

  // Every component of the page URL must match; a pattern that cannot decide does not admit.
  bool matches(const url::ParsedUrl& page_url) const;
  bool matches(const UrlComponentTexts& page_components) const;

  const std::string& text() const { return text_; }
  // Copies of a pattern share one compiled form.
  const std::shared_ptr<const UrlPattern>& compiled() const { return compiled_; }

 private:
  OriginPattern(std::string text, std::shared_ptr<const UrlPattern> compiled)
      : text_(std::move(text)), compiled_(std::move(compiled)) {}

  std::string text_;
  std::shared_ptr<const UrlPattern> compiled_;
};

}  // namespace tessora
