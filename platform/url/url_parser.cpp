#include "url/parsed_url.hpp"
namespace tessora::url {
tessora::Result<ParsedUrl, std::string> parse_url(std::string_view, const ParsedUrl*) { return tessora::Err{"Invalid URL"}; }
bool basic_url_parse(std::string_view, const ParsedUrl*, ParsedUrl&, std::optional<ParserState>) { return false; }
bool is_special_scheme(std::string_view) { return false; }
std::optional<std::uint16_t> default_port(std::string_view) { return std::nullopt; }
}  // namespace tessora::url
