// Text from bytes that may not be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tessora {

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per
// maximal ill-formed subpart (the rule browsers use when they decode).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tessora
