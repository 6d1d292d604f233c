/*
 * Converts between UTF-8 bytes and code points for the URL parser: utf8_decode turns raw input
 * into the u32string the parser walks, and append_utf8 and utf8_encode write code points back out
 * as bytes. Decoding narrows the range allowed for the first continuation byte after certain lead
 * bytes, so overlong forms, surrogates and values above U+10FFFF all come out as U+FFFD.
 */
#include "url/utf8.hpp"

#include <cstdint>

namespace tessora::url {

// Reserving input.size() is enough because every byte yields at most one code point.
std::u32string utf8_decode(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  std::size_t i = 0;
  while (i < input.size()) {
    const std::uint8_t lead = byte_at(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t needed = 0;
    char32_t cp = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    // Lead bytes C0 and C1 are left to the else branch because any two-byte form they start would
    // be overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // E0 needs a second byte of at least A0 (no overlong three-byte forms), and ED at most 9F
      // (no surrogates).
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
      needed = 2;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // F0 needs at least 90 (no overlong four-byte forms), and F4 at most 8F, which keeps values
      // at or below U+10FFFF.
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
      needed = 3;
      cp = lead & 0x07u;
    } else {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (std::size_t k = 0; k < needed; ++k, ++j) {
      if (j >= input.size() || byte_at(j) < lower || byte_at(j) > upper) {
        valid = false;
        break;
      }
      // Only the first continuation byte has the narrowed range; the rest take the full 80 to BF.
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (byte_at(j) & 0x3Fu);
    }
    // An invalid sequence gives one U+FFFD and decoding resumes at the offending byte.
    out.push_back(valid ? cp : kReplacementCharacter);
    // On failure j points at the byte that broke the sequence and is not consumed: E2 41 gives
    // U+FFFD and then 'A'.
    i = j;
  }
  return out;
}

// No validation happens here; the byte count follows the value alone. For U+00E9 the bytes are
// 0xC0|(0xE9>>6) = C3 and 0x80|(0xE9&0x3F) = A9.
void append_utf8(std::string& out, char32_t cp) {
  const auto put = [&](std::uint32_t v) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
  };
  const auto v = static_cast<std::uint32_t>(cp);
  if (v < 0x80) {
    put(v);
  } else if (v < 0x800) {
    put(0xC0 | (v >> 6));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    put(0xE0 | (v >> 12));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else {
    put(0xF0 | (v >> 18));
    put(0x80 | ((v >> 12) & 0x3F));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  }
}

std::string utf8_encode(std::u32string_view input) {
  std::string out;
  out.reserve(input.size());
  for (const char32_t cp : input) append_utf8(out, cp);
  return out;
}

}  // namespace tessora::url
