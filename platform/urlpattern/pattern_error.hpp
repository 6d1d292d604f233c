// Errors of compiling a URL pattern or of matching against one.
#pragma once

#include <string>
#include <utility>

namespace tessora {

enum class UrlPatternErrorKind {
  Tokenize,      // a character or group the pattern syntax does not allow
  Parse,         // a token sequence that does not form a pattern (unclosed group, duplicate name)
  Canonicalize,  // a component value the URL rules reject
  RegularExpression,  // a generated expression the matcher cannot compile
  MissingProtocol,    // a constructor string without a scheme and without a base URL
  BaseUrl,            // a base URL that does not parse, or one given beside a dictionary
  Match,              // the matcher gave up on an input
};

struct UrlPatternError {
  UrlPatternErrorKind kind;
  std::string detail;

  // "<kind>: <detail>", the text shown to whoever compiled the pattern.
  std::string message() const;
};

std::string_view url_pattern_error_kind_name(UrlPatternErrorKind kind);

namespace urlpattern_detail {

// Raised inside the pattern algorithms and turned into a Result at the public entry points;
// it never leaves this library.
struct PatternFailure {
  UrlPatternError error;
};

[[noreturn]] inline void fail(UrlPatternErrorKind kind, std::string detail) {
  throw PatternFailure{UrlPatternError{kind, std::move(detail)}};
}

}  // namespace urlpattern_detail
}  // namespace tessora
