#include "urlpattern/canonicalize.hpp"

#include <algorithm>
#include <cstdint>

#include "url/parsed_url.hpp"
#include "urlpattern/pattern_error.hpp"

namespace tessora::urlpattern_detail {
namespace {

[[noreturn]] void reject(std::string_view component, std::string_view value) {
  fail(UrlPatternErrorKind::Canonicalize,
       "invalid " + std::string(component) + " '" + std::string(value) + "'");
}

// The URL path serializer, which is what the pathname getter returns.
std::string path_text(const url::ParsedUrl& u) {
  return u.pathname();
}

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The patterns of a program are mostly plain ASCII words, which the URL parser would hand back
// unchanged (a scheme only lower-cased); these tests recognise that text so that it skips the
// parser. Anything else still goes through it.
bool is_plain_scheme(std::string_view value) {
  if (!is_alpha(value.front())) return false;
  for (char c : value) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Lower-case labels of letters, digits and hyphens: IDNA leaves them as they are unless a label
// is an "xn--" one, and a last label with a letter (and no "0x") is not read as an address.
bool is_plain_domain(std::string_view value) {
  std::size_t label_start = 0;
  bool last_has_letter = false;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == '.') {
      const std::string_view label = value.substr(label_start, i - label_start);
      if (label.empty() || label.starts_with("xn--")) return false;
      last_has_letter = false;
      for (char c : label) last_has_letter = last_has_letter || (c >= 'a' && c <= 'z');
      if (label.starts_with("0x")) last_has_letter = false;
      label_start = i + 1;
      continue;
    }
    if (!is_lower_alnum(value[i]) && value[i] != '-') return false;
  }
  return last_has_letter;
}

bool is_special_network_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// Path text without dot segments, percent signs, backslashes or anything the path encode set
// changes.
bool is_plain_path(std::string_view value) {
  for (char c : value) {
    if (!is_alpha(c) && !is_digit(c) && c != '/' && c != '-' && c != '_' && c != '~') return false;
  }
  return true;
}

}  // namespace

std::string canonicalize_protocol(std::string_view value) {
  if (value.empty()) return {};
  if (is_plain_scheme(value)) {
    std::string scheme(value);
    for (char& c : scheme) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme;
  }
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

std::string canonicalize_hostname(std::string_view value,
                                  std::optional<std::string_view> protocol) {
  if (value.empty()) return {};
  if ((!protocol || protocol->empty() || is_special_network_scheme(*protocol)) &&
      is_plain_domain(value)) {
    return std::string(value);
  }
  url::ParsedUrl dummy;
  // Without a protocol of its own, a hostname is read as that of a special URL: domain rules
  // (IDNA, lower case, forbidden code points) apply.
  dummy.scheme = protocol && !protocol->empty() ? std::string(*protocol) : std::string("https");
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Hostname))
    reject("hostname", value);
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
  if (value.size() <= 5 && std::all_of(value.begin(), value.end(), is_digit)) {
    std::uint32_t number = 0;
    for (char c : value) number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number <= 65535) {
      const auto default_port = protocol ? url::default_port(*protocol) : std::nullopt;
      if (default_port && *default_port == number) return {};
      return std::to_string(number);
    }
  }
  url::ParsedUrl dummy;
  if (protocol) dummy.scheme = std::string(*protocol);
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Port)) reject("port", value);
  return dummy.port ? std::to_string(*dummy.port) : std::string();
}

std::string canonicalize_pathname(std::string_view value) {
  if (value.empty()) return {};
  if (is_plain_path(value)) return std::string(value);
  const bool leading_slash = value.front() == '/';
  // A relative path ("foo" in "/:name/foo") is parsed behind a throwaway segment so that the
  // path parser sees a path and the text keeps its own dot-segments.
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  url::ParsedUrl dummy;
  if (!url::basic_url_parse(modified, nullptr, dummy, url::ParserState::PathStart))
    reject("pathname", value);
  std::string result = path_text(dummy);
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

std::string canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.opaque_path = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::OpaquePath))
    reject("pathname", value);
  return path_text(dummy);
}

std::string canonicalize_search(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.query = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Query))
    reject("search", value);
  return dummy.query.value_or("");
}

std::string canonicalize_hash(std::string_view value) {
  if (value.empty()) return {};
  url::ParsedUrl dummy;
  dummy.fragment = std::string();
  if (!url::basic_url_parse(value, nullptr, dummy, url::ParserState::Fragment))
    reject("hash", value);
  return dummy.fragment.value_or("");
}

}  // namespace tessora::urlpattern_detail
