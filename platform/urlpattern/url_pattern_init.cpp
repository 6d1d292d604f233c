/*
 * Completes and normalizes a URL pattern's component dictionary. process_url_pattern_init starts
 * from the caller's defaults, takes components the dictionary leaves out from its base URL, then
 * overwrites each component the dictionary gives. For a pattern, base-URL text goes through
 * escape_pattern_string and given components stay as written. For a URL, every given component is
 * canonicalized. Each anonymous-namespace helper applies the rule for one component.
 */
#include "urlpattern/url_pattern_init.hpp"

#include "url/parsed_url.hpp"
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/pattern_error.hpp"
#include "urlpattern/pattern_strings.hpp"

namespace tessora::urlpattern_detail {
namespace {

std::string process_base_url_string(const std::string& input, InitType type) {
  return type == InitType::Pattern ? escape_pattern_string(input) : input;
}

// A pattern pathname also counts as absolute when it starts with "\/" or "{/". URL input counts
// only a leading '/'. Example: "{/x}" is absolute as a Pattern but relative as a Url.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string process_protocol(std::string_view value, InitType type) {
  std::string_view stripped = value;
  // Only one trailing colon is dropped, so "https:" and "https" give the same protocol, while
  // "https::" keeps one colon.
  if (!stripped.empty() && stripped.back() == ':') stripped.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(stripped);
  return canonicalize_protocol(stripped);
}

std::string process_pathname(const std::string& value, const std::optional<std::string>& protocol,
                             InitType type) {
  if (type == InitType::Pattern) return value;
  // An absent or empty protocol, like any special scheme, takes hierarchical path
  // canonicalization; any other scheme takes the opaque one.
  const std::string proto = protocol.value_or("");
  if (proto.empty() || url::is_special_scheme(proto)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

std::string_view strip_leading(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return value;
}

}  // namespace

UrlPatternInit process_url_pattern_init(const UrlPatternInit& init, InitType type,
                                        const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  // The base URL never reaches the result; defaults stand for every component that neither the
  // base nor init sets.
  result.base_url.reset();
  std::optional<url::ParsedUrl> base;
  if (init.base_url) {
    auto parsed = url::parse_url(*init.base_url);
    if (!parsed.ok())
      fail(UrlPatternErrorKind::BaseUrl, "invalid base URL '" + *init.base_url + "'");
    base = std::move(parsed).value();
    const bool p = init.protocol.has_value();
    const bool h = init.hostname.has_value();
    const bool po = init.port.has_value();
    const bool u = init.username.has_value();
    const bool pw = init.password.has_value();
    const bool pa = init.pathname.has_value();
    const bool s = init.search.has_value();
    const bool ha = init.hash.has_value();
    // Base components are inherited in a cascade: each is taken only when init sets none of those
    // before it among protocol, hostname, port, pathname, search and hash. Example: with only
    // pathname given, protocol, hostname and port come from the base, but search and hash do not.
    if (!p) result.protocol = process_base_url_string(base->scheme, type);
    // Username and password are inherited only for URL input; a pattern leaves them at their
    // defaults.
    if (type != InitType::Pattern && !p && !h && !po && !u) {
      result.username = process_base_url_string(base->username, type);
    }
    if (type != InitType::Pattern && !p && !h && !po && !u && !pw) {
      result.password = process_base_url_string(base->password, type);
    }
    if (!p && !h) result.hostname = process_base_url_string(base->host.value_or(""), type);
    // The port is written as its decimal number without escaping; a base without a port gives an
    // empty text.
    if (!p && !h && !po) result.port = base->port ? std::to_string(*base->port) : std::string();
    if (!p && !h && !po && !pa) result.pathname = process_base_url_string(base->pathname(), type);
    if (!p && !h && !po && !pa && !s) {
      result.search = process_base_url_string(base->query.value_or(""), type);
    }
    if (!p && !h && !po && !pa && !s && !ha) {
      result.hash = process_base_url_string(base->fragment.value_or(""), type);
    }
  }
  // Given components come after the base so they override it. Protocol goes first because hostname
  // and port canonicalization read result.protocol, which may have come from the base.
  if (init.protocol) result.protocol = process_protocol(*init.protocol, type);
  if (init.username) {
    result.username =
        type == InitType::Pattern ? *init.username : canonicalize_username(*init.username);
  }
  if (init.password) {
    result.password =
        type == InitType::Pattern ? *init.password : canonicalize_password(*init.password);
  }
  if (init.hostname) {
    result.hostname = type == InitType::Pattern
                          ? *init.hostname
                          : canonicalize_hostname(*init.hostname, result.protocol);
  }
  if (init.port) {
    result.port =
        type == InitType::Pattern ? *init.port : canonicalize_port(*init.port, result.protocol);
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is joined to the base's directory, up to and including the last '/'.
    // Example: base path "/books/list" and pathname "item" give "/books/item". An opaque base
    // path, or one with no '/', leaves the pathname unchanged.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base->pathname(), type);
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    result.pathname = process_pathname(pathname, result.protocol, type);
  }
  if (init.search) {
    const std::string_view stripped = strip_leading(*init.search, '?');
    result.search =
        type == InitType::Pattern ? std::string(stripped) : canonicalize_search(stripped);
  }
  if (init.hash) {
    const std::string_view stripped = strip_leading(*init.hash, '#');
    result.hash = type == InitType::Pattern ? std::string(stripped) : canonicalize_hash(stripped);
  }
  return result;
}

}  // namespace tessora::urlpattern_detail
