#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

bool cannot_have_credentials_or_port(const ParsedUrl& url) {
  return !url.host || url.host->empty() || url.scheme == "file";
}

}  // namespace

void set_username(ParsedUrl& url, std::string_view value) {
  if (cannot_have_credentials_or_port(url)) return;
  url.username = utf8_percent_encode(value, EncodeSet::Userinfo);
}

void set_password(ParsedUrl& url, std::string_view value) {
  if (cannot_have_credentials_or_port(url)) return;
  url.password = utf8_percent_encode(value, EncodeSet::Userinfo);
}

void set_protocol(ParsedUrl& url, std::string_view value) {
  std::string input(value);
  input.push_back(':');
  // A failed parse leaves the scheme as it was: the scheme state changes nothing before it fails.
  static_cast<void>(basic_url_parse(input, nullptr, url, ParserState::SchemeStart));
}

// As in the URL API, a value that fails half-way keeps what was already applied (a host setter
// value "example.com:99999" changes the host but not the port).
namespace {
void parse_into(ParsedUrl& url, std::string_view value, ParserState state) {
  static_cast<void>(basic_url_parse(value, nullptr, url, state));
}
}  // namespace

void set_host(ParsedUrl& url, std::string_view value) {
  if (url.has_opaque_path()) return;
  parse_into(url, value, ParserState::Host);
}

void set_hostname(ParsedUrl& url, std::string_view value) {
  if (url.has_opaque_path()) return;
  parse_into(url, value, ParserState::Hostname);
}

void set_port(ParsedUrl& url, std::string_view value) {
  if (cannot_have_credentials_or_port(url)) return;
  if (value.empty()) {
    url.port.reset();
    return;
  }
  parse_into(url, value, ParserState::Port);
}

void set_pathname(ParsedUrl& url, std::string_view value) {
  if (url.has_opaque_path()) return;
  url.path.clear();
  static_cast<void>(basic_url_parse(value, nullptr, url, ParserState::PathStart));
}

void set_search(ParsedUrl& url, std::string_view value) {
  if (value.empty()) {
    url.query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  url.query = std::string();
  static_cast<void>(basic_url_parse(value, nullptr, url, ParserState::Query));
}

void set_hash(ParsedUrl& url, std::string_view value) {
  if (value.empty()) {
    url.fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  url.fragment = std::string();
  static_cast<void>(basic_url_parse(value, nullptr, url, ParserState::Fragment));
}

}  // namespace tessora::url
