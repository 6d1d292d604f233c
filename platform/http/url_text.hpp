// Absolute URLs as the HTTP client reads them (libcurl's URL parser).
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora::http {

// Parses an absolute URL of any scheme and writes it back normalised. The error is the
// parser's message.
Result<std::string, std::string> parse_absolute_url(std::string_view text);

// Resolves `reference` (absolute or relative, as in a Location header) against `base`.
Result<std::string, std::string> resolve_url(std::string_view base, std::string_view reference);

// The scheme of an absolute URL in lower case, empty when it has none.
std::string url_scheme(std::string_view url);

// Only these two schemes are ever fetched, redirects included.
bool is_http_scheme(std::string_view url);

// The host name that a connection to `url` looks up, in lower case; empty when the URL names an
// address (or names no host), which needs no lookup.
std::string host_to_look_up(std::string_view url);

}  // namespace tessora::http
