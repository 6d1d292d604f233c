/*
 * UTF-8 decoding and encoding for walking text by code point, plus digit and identifier tests
 * backed by ICU properties.
 */
#include "urlpattern/code_points.hpp"

#include <unicode/uchar.h>

namespace tessora::urlpattern_detail {

char32_t next_code_point(std::string_view text, std::size_t& index) {
  // text[index] is read unchecked, so the caller must keep index below text.size().
  const auto lead = static_cast<unsigned char>(text[index]);
  std::size_t length = 1;
  char32_t cp = lead;
  // F0–F4 lead four-byte sequences and keep three payload bits; E0–EF lead three-byte ones with
  // four bits.
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else if (lead >= 0xE0) {
    // F5–FF also land in this branch, get length 1 and come out as U+FFFD below.
    length = lead <= 0xEF ? 3 : 1;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0x80) {
    ++index;
    return U'\uFFFD';
  }
  if (length == 1) {
    ++index;
    return lead >= 0x80 ? U'\uFFFD' : cp;
  }
  // A sequence cut off by the end of text consumes only its lead byte, so the bytes after it are
  // decoded again on the next call.
  if (index + length > text.size()) {
    ++index;
    return U'\uFFFD';
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[index + i]);
    if ((byte & 0xC0u) != 0x80u) {
      ++index;
      return U'\uFFFD';
    }
    // For E2 82 AC: cp starts at 0x2, becomes (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
    cp = (cp << 6) | (byte & 0x3Fu);
  }
  index += length;
  return cp;
}

void append_code_point(std::string& out, char32_t cp) {
  // Emits one to four bytes by magnitude; 0xE9 gives C3 A9.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_ascii_digit(char32_t cp) {
  return cp >= U'0' && cp <= U'9';
}

bool is_valid_name_code_point(char32_t cp, bool first) {
  // '$' and '_' are accepted in any position; ZWNJ and ZWJ only after the first.
  if (cp == U'$' || cp == U'_') return true;
  const auto c = static_cast<UChar32>(cp);
  if (first) return u_hasBinaryProperty(c, UCHAR_ID_START) != 0;
  if (cp == U'\u200C' || cp == U'\u200D') return true;
  return u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) != 0;
}

}  // namespace tessora::urlpattern_detail
