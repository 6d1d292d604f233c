// UTF-8 checks for texts that cross into the hand-over: signature files must be valid text, and
// installer arguments are passed on as text with broken sequences replaced.
#pragma once

#include <string>
#include <string_view>

namespace tessora::installer {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tessora::installer
