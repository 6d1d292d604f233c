/*
 * Validates and repairs UTF-8 by walking the text one sequence at a time. sequence_length reads
 * the lead byte to decide the sequence length and the allowed range of the second byte.
 * is_valid_utf8 stops at the first bad sequence; to_valid_utf8 replaces bad input one byte at a
 * time.
 */
#include "installer/utf8.hpp"

#include <cstddef>

namespace tessora::installer {
namespace {

// Length of the well-formed sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view bytes, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 would only start overlong two-byte forms, and 0x80–0xBF are continuation bytes,
  // so both fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as ill-formed.
  if (pos + length > bytes.size()) return 0;
  const unsigned char second = at(pos + 1);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char next = at(pos + i);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = sequence_length(bytes, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = sequence_length(bytes, pos);
    if (length == 0) {
      // Only one byte is skipped, so a truncated "\xE2\x82" at the end gives two U+FFFD: E2 fails
      // the length check, then 0x82 fails as a lead byte.
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

}  // namespace tessora::installer
