/*
 * Percent-encodes and decodes URL text. in_encode_set decides per code point: anything outside
 * printable ASCII is always encoded, and the named sets grow by inclusion, query inside path
 * inside userinfo inside component inside form-urlencoded, with fragment and special-query as side
 * variants. append_percent_encoded writes one code point as its own byte or as %XX per UTF-8 byte,
 * and utf8_percent_encode applies it to each decoded code point.
 */
#include "url/percent_encoding.hpp"

#include <cstdint>

#include "url/utf8.hpp"

namespace tessora::url {
namespace {

bool in_query_set(char32_t c) {
  return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_path_set(char32_t c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}
bool in_component_set(char32_t c) {
  return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls below 0x20, DEL and all non-ASCII are encoded in every set, so the cases below only
  // decide printable ASCII.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return in_query_set(c);
    case EncodeSet::SpecialQuery:
      return in_query_set(c) || c == '\'';
    case EncodeSet::Path:
      return in_path_set(c);
    case EncodeSet::Userinfo:
      return in_userinfo_set(c);
    case EncodeSet::Component:
      return in_component_set(c);
    case EncodeSet::FormUrlencoded:
      return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t cp, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_encode_set(cp, set)) {
    // Only printable ASCII reaches here, so the code point fits one byte.
    out.push_back(static_cast<char>(cp));
    return;
  }
  // U+00E9 has the UTF-8 bytes C3 A9 and becomes "%C3%A9", with uppercase hex digits.
  std::string bytes;
  append_utf8(bytes, cp);
  for (const char b : bytes) {
    const auto v = static_cast<std::uint8_t>(b);
    out.push_back('%');
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 0xF]);
  }
}

std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  for (const char32_t cp : utf8_decode(input)) {
    if (space_as_plus && cp == ' ') {
      out.push_back('+');
    } else {
      append_percent_encoded(out, cp, set);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' without two hex digits after it is copied as it is: "%4" and "%zg" stay, "%41b"
    // becomes "Ab".
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace tessora::url
