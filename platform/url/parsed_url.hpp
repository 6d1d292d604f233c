// URL parsing and serialization after the WHATWG URL Standard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url_setters.hpp"

namespace tessora::url {

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment
};

struct ParsedUrl {
  std::string scheme;                      // without ":"
  std::string username, password;          // percent-encoded as stored
  std::optional<std::string> host;         // serialized host; "" for an empty host
  std::optional<std::uint16_t> port;       // default ports are dropped
  std::vector<std::string> path;           // list path
  std::optional<std::string> opaque_path;  // set when the URL has an opaque path
  std::optional<std::string> query, fragment;

  bool has_opaque_path() const { return opaque_path.has_value(); }
  std::string href() const;
  // ASCII serialization of the origin; "null" for an opaque origin.
  std::string origin() const;

  // Getters of the URL API.
  std::string protocol() const;
  std::string host_and_port() const;  // the API's "host"
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  // Names the rest of the program uses.
  const std::string& scheme_text() const { return scheme; }
  std::optional<std::string> host_text() const { return host; }

  bool operator==(const ParsedUrl&) const = default;
};

// Parses an absolute URL, or a relative one against `base`. Fails with "Invalid URL".
tessora::Result<ParsedUrl, std::string> parse_url(std::string_view input,
                                                  const ParsedUrl* base = nullptr);

// The basic URL parser. With a state override it changes `url` in place (setters, URL Pattern
// canonicalization); returns false on failure, in which case `url` may be partly changed only
// where the standard says so.
bool basic_url_parse(std::string_view input, const ParsedUrl* base, ParsedUrl& url,
                     std::optional<ParserState> state_override);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace tessora::url
