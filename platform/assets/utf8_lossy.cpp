/*
 * Rewrites a byte string as valid UTF-8: sequence_length measures each position, well-formed
 * sequences are copied unchanged and each maximal ill-formed subpart becomes one U+FFFD.
 */
#include "assets/utf8_lossy.hpp"

namespace tessora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// Length of the well-formed sequence at `at`, or the length of its maximal ill-formed subpart
// (at least 1) negated.
long sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  int need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    need = 1;
  } else if (in(lead, 0xE0, 0xEF)) {
    need = 2;
    // The narrowed second-byte bounds reject overlong forms after E0 and F0, surrogates after ED,
    // and code points above U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  long taken = 1;
  for (int i = 0; i < need; ++i) {
    const std::size_t next = at + static_cast<std::size_t>(taken);
    // A truncated or broken sequence consumes only the bytes already accepted: for E2 82 41, taken
    // reaches 2, so E2 82 becomes one U+FFFD and 41 is read anew.
    if (next >= bytes.size()) return -taken;
    const unsigned char c = byte(next);
    const bool ok = i == 0 ? in(c, low, high) : in(c, 0x80, 0xBF);
    if (!ok) return -taken;
    ++taken;
  }
  return taken;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const long length = sequence_length(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append(kReplacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace tessora
