// Setters of the URL API: each changes one part of a parsed URL, or leaves it as it was when the
// new value cannot be applied.
#pragma once

#include <string_view>

namespace tessora::url {

struct ParsedUrl;

void set_username(ParsedUrl& url, std::string_view value);
void set_password(ParsedUrl& url, std::string_view value);
void set_protocol(ParsedUrl& url, std::string_view value);
void set_host(ParsedUrl& url, std::string_view value);
void set_hostname(ParsedUrl& url, std::string_view value);
void set_port(ParsedUrl& url, std::string_view value);
void set_pathname(ParsedUrl& url, std::string_view value);
void set_search(ParsedUrl& url, std::string_view value);
void set_hash(ParsedUrl& url, std::string_view value);

}  // namespace tessora::url
