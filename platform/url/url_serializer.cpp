#include "url/parsed_url.hpp"
namespace tessora::url {
std::string ParsedUrl::href() const { return {}; }
std::string ParsedUrl::origin() const { return "null"; }
std::string ParsedUrl::protocol() const { return {}; }
std::string ParsedUrl::host_and_port() const { return {}; }
std::string ParsedUrl::hostname() const { return {}; }
std::string ParsedUrl::port_text() const { return {}; }
std::string ParsedUrl::pathname() const { return {}; }
std::string ParsedUrl::search() const { return {}; }
std::string ParsedUrl::hash() const { return {}; }
}  // namespace tessora::url
