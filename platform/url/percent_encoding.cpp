#include "url/percent_encoding.hpp"
namespace tessora::url {
bool in_encode_set(char32_t, EncodeSet) { return true; }
std::string utf8_percent_encode(std::string_view, EncodeSet, bool) { return {}; }
std::string percent_decode(std::string_view) { return {}; }
}  // namespace tessora::url
