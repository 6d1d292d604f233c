/*
 * Public URL pattern entry points: building a pattern from a constructor string or an init
 * dictionary, and matching it against URL strings, dictionaries or parsed URLs. compile sets every
 * unset component to "*" and drops a special scheme's default port. It then compiles the eight
 * components, each with its own canonicalizer and options. Component arrays, url_components and
 * result fields all use one order: protocol, username, password, hostname, port, pathname, search,
 * hash. The Result-returning methods run their work inside guarded, which turns a PatternFailure
 * into an Err.
 */
#include "urlpattern/url_pattern.hpp"

#include "url/parsed_url.hpp"
#include "urlpattern/canonicalize.hpp"

namespace tessora {

using urlpattern_detail::Component;
using urlpattern_detail::EncodingCallback;
using urlpattern_detail::InitType;
using urlpattern_detail::PatternFailure;
using urlpattern_detail::PatternOptions;

std::string_view url_pattern_error_kind_name(UrlPatternErrorKind kind) {
  switch (kind) {
    case UrlPatternErrorKind::Tokenize:
      return "invalid pattern syntax";
    case UrlPatternErrorKind::Parse:
      return "invalid pattern";
    case UrlPatternErrorKind::Canonicalize:
      return "invalid URL component";
    case UrlPatternErrorKind::RegularExpression:
      return "invalid regular expression";
    case UrlPatternErrorKind::MissingProtocol:
      return "missing protocol";
    case UrlPatternErrorKind::BaseUrl:
      return "invalid base URL";
    case UrlPatternErrorKind::Match:
      return "match failed";
  }
  // Reached only for a value outside the listed enumerators.
  return "URL pattern error";
}

std::string UrlPatternError::message() const {
  return std::string(url_pattern_error_kind_name(kind)) + ": " + detail;
}

namespace {

bool hostname_pattern_is_ipv6_address(std::string_view input) {
  // A lone "[" is under two bytes, so it is not treated as IPv6.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  // Also catches a bracket opened inside a group or after an escape, as in "{[" or "\[".
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

EncodingCallback callback(std::string (*fn)(std::string_view)) {
  return fn;
}

// Runs a pattern algorithm and turns its failure into the error side of a Result.
template <class F>
auto guarded(F&& body) -> Result<decltype(body()), UrlPatternError> {
  // Only PatternFailure is caught; any other exception passes through.
  try {
    return body();
  } catch (const PatternFailure& failure) {
    return Err{failure.error};
  }
}

UrlPatternComponentResult component_result(const Component& component, std::string input,
                                           const urlpattern_detail::GroupValues& values) {
  UrlPatternComponentResult r;
  r.input = std::move(input);
  // Pairs names with values by index and stops at the shorter list.
  for (std::size_t i = 0; i < values.size() && i < component.group_names().size(); ++i) {
    r.groups.emplace_back(component.group_names()[i], values[i]);
  }
  return r;
}

std::array<std::string, 8> url_components(const url::ParsedUrl& u) {
  // Absent host, query and fragment become "", as does an absent port, so these texts line up with
  // the compiled component order.
  return {u.scheme,
          u.username,
          u.password,
          u.host.value_or(""),
          u.port ? std::to_string(*u.port) : "",
          u.pathname(),
          u.query.value_or(""),
          u.fragment.value_or("")};
}

}  // namespace

UrlPattern UrlPattern::compile(const UrlPatternInit& init, UrlPatternOptions options) {
  using namespace urlpattern_detail;
  // Processed in pattern mode against an empty base dictionary.
  UrlPatternInit processed = process_url_pattern_init(init, InitType::Pattern, UrlPatternInit{});
  for (auto* field :
       {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    // An unspecified component matches anything.
    if (!*field) *field = "*";
  }
  // For example, protocol "https" with port "443" clears the port, because url_components yields
  // "" for a URL without a port.
  if (url::is_special_scheme(*processed.protocol)) {
    const auto port = url::default_port(*processed.protocol);
    if (port && *processed.port == std::to_string(*port)) processed.port = "";
  }
  UrlPattern p;
  const PatternOptions defaults = default_pattern_options();
  p.protocol_ = Component::compile(*processed.protocol, callback(&canonicalize_protocol), defaults);
  p.username_ = Component::compile(*processed.username, callback(&canonicalize_username), defaults);
  p.password_ = Component::compile(*processed.password, callback(&canonicalize_password), defaults);
  // IPv6 and other hostnames use different canonicalizers but the same hostname options.
  if (hostname_pattern_is_ipv6_address(*processed.hostname)) {
    p.hostname_ = Component::compile(*processed.hostname, callback(&canonicalize_ipv6_hostname),
                                     hostname_pattern_options());
  } else {
    p.hostname_ = Component::compile(
        *processed.hostname, [](std::string_view v) { return canonicalize_hostname(v); },
        hostname_pattern_options());
  }
  p.port_ = Component::compile(
      *processed.port, [](std::string_view v) { return canonicalize_port(v); }, defaults);
  // ignore_case affects only pathname, search and hash; protocol through port are compiled with
  // the defaults.
  PatternOptions compile_options = defaults;
  compile_options.ignore_case = options.ignore_case;
  // A protocol that can match a special scheme gets hierarchical pathname options and
  // canonicalization. Any other protocol gets the opaque pathname canonicalizer.
  if (protocol_component_matches_special_scheme(p.protocol_)) {
    PatternOptions path_options = pathname_pattern_options();
    path_options.ignore_case = options.ignore_case;
    p.pathname_ =
        Component::compile(*processed.pathname, callback(&canonicalize_pathname), path_options);
  } else {
    p.pathname_ = Component::compile(*processed.pathname, callback(&canonicalize_opaque_pathname),
                                     compile_options);
  }
  p.search_ =
      Component::compile(*processed.search, callback(&canonicalize_search), compile_options);
  p.hash_ = Component::compile(*processed.hash, callback(&canonicalize_hash), compile_options);
  return p;
}

Result<UrlPattern, UrlPatternError> UrlPattern::create(std::string_view input,
                                                       std::optional<std::string_view> base_url,
                                                       UrlPatternOptions options) {
  return guarded([&] {
    UrlPatternInit init = urlpattern_detail::parse_constructor_string(input);
    // Without a base URL, a string that names no protocol is an error rather than a pattern.
    if (!base_url && !init.protocol) {
      urlpattern_detail::fail(UrlPatternErrorKind::MissingProtocol,
                              "'" + std::string(input) + "' names no protocol and has no base URL");
    }
    if (base_url) init.base_url = std::string(*base_url);
    return compile(init, options);
  });
}

Result<UrlPatternInit, UrlPatternError> parse_url_pattern_constructor_string(
    std::string_view input) {
  return guarded([&] { return urlpattern_detail::parse_constructor_string(input); });
}

Result<UrlPattern, UrlPatternError> UrlPattern::create(const UrlPatternInit& init,
                                                       UrlPatternOptions options) {
  return guarded([&] { return compile(init, options); });
}

// True when at least one component contains a regular expression group.
bool UrlPattern::has_regexp_groups() const {
  for (const Component* c :
       {&protocol_, &username_, &password_, &hostname_, &port_, &pathname_, &search_, &hash_}) {
    if (c->has_regexp_groups()) return true;
  }
  return false;
}

std::optional<UrlPatternResult> UrlPattern::match(const Components& values,
                                                  std::vector<UrlPatternInput> inputs) const {
  const std::array<const Component*, 8> components = {
      &protocol_, &username_, &password_, &hostname_, &port_, &pathname_, &search_, &hash_};
  std::array<urlpattern_detail::GroupValues, 8> groups;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // The first component that does not match ends the whole match, and later components are not
    // run.
    auto m = components[i]->exec(values[i]);
    if (!m) return std::nullopt;
    groups[i] = std::move(*m);
  }
  UrlPatternResult r;
  r.inputs = std::move(inputs);
  std::array<UrlPatternComponentResult*, 8> out = {
      &r.protocol, &r.username, &r.password, &r.hostname, &r.port, &r.pathname, &r.search, &r.hash};
  // Each result keeps the component text it was matched against, together with its named groups.
  for (std::size_t i = 0; i < components.size(); ++i) {
    *out[i] = component_result(*components[i], values[i], groups[i]);
  }
  return r;
}

Result<std::optional<UrlPatternResult>, UrlPatternError> UrlPattern::exec(
    std::string_view input, std::optional<std::string_view> base_url) const {
  return guarded([&]() -> std::optional<UrlPatternResult> {
    std::vector<UrlPatternInput> inputs{std::string(input)};
    std::optional<url::ParsedUrl> base;
    if (base_url) {
      auto parsed_base = url::parse_url(*base_url);
      // An unparseable base URL or input counts as no match, not as an error.
      if (!parsed_base.ok()) return std::nullopt;
      base = std::move(parsed_base).value();
      inputs.emplace_back(std::string(*base_url));
    }
    auto parsed = url::parse_url(input, base ? &*base : nullptr);
    if (!parsed.ok()) return std::nullopt;
    return match(url_components(parsed.value()), std::move(inputs));
  });
}

Result<std::optional<UrlPatternResult>, UrlPatternError> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  return guarded([&]() -> std::optional<UrlPatternResult> {
    // Giving a base URL here is an error, unlike an unparseable URL, which only fails to match.
    if (base_url) {
      urlpattern_detail::fail(UrlPatternErrorKind::BaseUrl,
                              "a base URL cannot be given beside a component dictionary");
    }
    // Processed in URL mode against a base whose eight components are all empty strings, so every
    // field of applied holds a value.
    const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
    UrlPatternInit applied;
    try {
      applied = urlpattern_detail::process_url_pattern_init(input, InitType::Url, empty);
    } catch (const PatternFailure&) {
      // A dictionary that is not a valid URL simply does not match.
      return std::nullopt;
    }
    const Components values = {*applied.protocol, *applied.username, *applied.password,
                               *applied.hostname, *applied.port,     *applied.pathname,
                               *applied.search,   *applied.hash};
    // The recorded input is the dictionary itself.
    return match(values, {UrlPatternInput{input}});
  });
}

Result<std::optional<UrlPatternResult>, UrlPatternError> UrlPattern::exec(
    const url::ParsedUrl& input) const {
  return guarded([&]() -> std::optional<UrlPatternResult> {
    // The recorded input is the URL's serialized form.
    return match(url_components(input), {UrlPatternInput{input.href()}});
  });
}

namespace {
// Collapses a match result to a boolean and passes errors on unchanged.
Result<bool, UrlPatternError> found(Result<std::optional<UrlPatternResult>, UrlPatternError> r) {
  if (!r.ok()) return Err{std::move(r).error()};
  return r.value().has_value();
}
}  // namespace

Result<bool, UrlPatternError> UrlPattern::test(std::string_view input,
                                               std::optional<std::string_view> base_url) const {
  return found(exec(input, base_url));
}
Result<bool, UrlPatternError> UrlPattern::test(const UrlPatternInit& input,
                                               std::optional<std::string_view> base_url) const {
  return found(exec(input, base_url));
}
Result<bool, UrlPatternError> UrlPattern::test(const url::ParsedUrl& input) const {
  // Goes through the per-component test, which skips building group results.
  return test(UrlComponentTexts::of(input));
}

Result<bool, UrlPatternError> UrlPattern::test(const UrlComponentTexts& input) const {
  return guarded([&] {
    const std::array<const Component*, 8> components = {
        &protocol_, &username_, &password_, &hostname_, &port_, &pathname_, &search_, &hash_};
    for (std::size_t i = 0; i < components.size(); ++i) {
      // Components are tested in order, and the first miss returns false.
      if (!components[i]->test(input.values[i])) return false;
    }
    return true;
  });
}

UrlComponentTexts UrlComponentTexts::of(const url::ParsedUrl& url) {
  return {url_components(url)};
}

}  // namespace tessora
