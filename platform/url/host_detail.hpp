// Host helpers shared by the parser and the host code.
#pragma once

#include <string_view>

namespace tessora::url {

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);
// True when the last label (ignoring one trailing dot) is a number, so the host must be IPv4.
bool ends_in_a_number(std::string_view ascii_domain);

}  // namespace tessora::url
