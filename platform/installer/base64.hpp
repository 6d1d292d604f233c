// Strict decoding of the standard base64 alphabet with canonical padding, the form that signed
// update material arrives in. Errors carry the decoder texts that reach the user.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tessora::installer {

// Decodes `text` (alphabet A-Z a-z 0-9 + /, padded with "=" to a multiple of four). Fails with
// "Invalid symbol <byte>, offset <n>.", "Invalid input length: <n>", "Invalid padding" or
// "Invalid last symbol <byte>, offset <n>.".
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace tessora::installer
