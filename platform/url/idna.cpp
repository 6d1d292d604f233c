#include "url/host.hpp"
namespace tessora::url {
tessora::Result<std::string, std::string> domain_to_ascii(std::string_view, bool) { return tessora::Err{"not implemented"}; }
}  // namespace tessora::url
