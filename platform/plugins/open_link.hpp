// Which addresses the shell plugin hands to the system: a remote page may ask to open a link,
// so anything that could start a program or open a local file is refused.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora {

// Accepts "http:", "https:", "mailto:" and "tel:" addresses (scheme in any letter case) and
// yields the address unchanged; anything else is an error that says why.
Result<std::string, std::string> checked_link(std::string_view address);

}  // namespace tessora
