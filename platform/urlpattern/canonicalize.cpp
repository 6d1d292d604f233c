#include "urlpattern/canonicalize.hpp"

#include "url/parsed_url.hpp"
#include "urlpattern/pattern_error.hpp"

namespace tessora::urlpattern_detail {
namespace {

[[noreturn]] void reject(std::string_view component, std::string_view value) {
  fail(UrlPatternErrorKind::Canonicalize,
       "invalid " + std::string(component) + " '" + std::string(value) + "'");
}

// The URL path serializer, which is what the pathname getter returns.
std::string path_text(const url::ParsedUrl& u) { return u.pathname(); }

}  // namespace

std::string canonicalize_protocol(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  // The protocol setter's state override would apply setter-only restrictions, so a whole dummy
  // URL is parsed instead.
  const std::string input = std::string(value) + "://dummy.invalid/";
  if (!url::basic_url_parse(input, nullptr, dummy, std::nullopt)) reject("protocol", value);
  return dummy.scheme;
}

std::string canonicalize_username(std::string_view value) {
  if (value.empty()) return {};
  return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

std::string canonicalize_password(std::string_view value) {
  if (value.empty()) return {};
  return url::utf8_percent_encode(value, url::EncodeSet::Userinfo);
}

std::string canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  // Without a protocol of its own, a hostname is read as that of a special URL: domain rules
  // (IDNA, lower case, forbidden code points) apply.
  dummy.scheme = protocol && !protocol->empty() ? std::string(*protocol) : std::string("https");
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Hostname)) reject("hostname", value);
  return dummy.host.value_or("");
}

std::string canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') reject("IPv6 hostname", value);
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return result;
}

std::string canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  if (protocol) dummy.scheme = std::string(*protocol);
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Port)) reject("port", value);
  return dummy.port ? std::to_string(*dummy.port) : std::string();
}

std::string canonicalize_pathname(std::string_view value) {
  if (value.empty()) return {};
  const bool leading_slash = value.front() == '/';
  // A relative path ("foo" in "/:name/foo") is parsed behind a throwaway segment so that the
  // path parser sees a path and the text keeps its own dot-segments.
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  url::ParsedUrl dummy;
  if (!url::basic_url_parse(modified, nullptr, dummy, url::ParserState::PathStart)) reject("pathname", value);
  std::string result = path_text(dummy);
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

std::string canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.opaque_path = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::OpaquePath)) reject("pathname", value);
  return path_text(dummy);
}

std::string canonicalize_search(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.query = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Query)) reject("search", value);
  return dummy.query.value_or("");
}

std::string canonicalize_hash(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.fragment = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Fragment)) reject("hash", value);
  return dummy.fragment.value_or("");
}

}  // namespace tessora::urlpattern_detail
