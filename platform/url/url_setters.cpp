#include "url/parsed_url.hpp"
namespace tessora::url {
void set_username(ParsedUrl&, std::string_view) {}
void set_password(ParsedUrl&, std::string_view) {}
void set_protocol(ParsedUrl&, std::string_view) {}
void set_host(ParsedUrl&, std::string_view) {}
void set_hostname(ParsedUrl&, std::string_view) {}
void set_port(ParsedUrl&, std::string_view) {}
void set_pathname(ParsedUrl&, std::string_view) {}
void set_search(ParsedUrl&, std::string_view) {}
void set_hash(ParsedUrl&, std::string_view) {}
}  // namespace tessora::url
