#include "url/host.hpp"
namespace tessora::url {
tessora::Result<std::string, std::string> parse_host(std::string_view, bool) { return tessora::Err{"not implemented"}; }
}  // namespace tessora::url
