// UTF-8 decoding and encoding for the URL code: the parser works on code points, and invalid
// input becomes U+FFFD the way the Encoding Standard's decoder does it.
#pragma once

#include <string>
#include <string_view>

namespace tessora::url {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8, replacing each maximal invalid subpart with U+FFFD. A leading byte order mark is
// kept: URL input does not strip it.
std::u32string utf8_decode(std::string_view input);

void append_utf8(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view input);

}  // namespace tessora::url
