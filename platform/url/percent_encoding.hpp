// Percent-encoding with the URL Standard's encode sets.
#pragma once

#include <string>
#include <string_view>

namespace tessora::url {

enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded
};

// True when `code_point` must be escaped in `set`.
bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends `code_point`, UTF-8 percent-encoded when it is in `set`.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// UTF-8 percent-encodes `input` (invalid UTF-8 becomes U+FFFD first). With `space_as_plus`, a space
// becomes "+" instead of "%20".
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Decodes "%XX" triplets into bytes; everything else, malformed triplets included, stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace tessora::url
