// The JSON text of an answer or an event payload as it goes to a page.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tessora {

namespace answer_text_detail {

// "0" … "255", each followed by a comma.
struct ByteTexts {
  std::array<char, 256 * 4> chars{};
  std::array<unsigned char, 256> sizes{};
  constexpr ByteTexts() {
    for (int b = 0; b < 256; ++b) {
      char* out = &chars[static_cast<std::size_t>(b) * 4];
      unsigned char n = 0;
      if (b >= 100) out[n++] = static_cast<char>('0' + b / 100);
      if (b >= 10) out[n++] = static_cast<char>('0' + b / 10 % 10);
      out[n++] = static_cast<char>('0' + b % 10);
      out[n++] = ',';
      sizes[static_cast<std::size_t>(b)] = n;
    }
  }
};

inline constexpr ByteTexts kByteTexts;

inline std::string byte_array_text(const nlohmann::json::binary_t& bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  text.push_back('[');
  for (std::uint8_t b : bytes) {
    text.append(&kByteTexts.chars[std::size_t{b} * 4], kByteTexts.sizes[b]);
  }
  if (text.size() > 1) text.pop_back();  // the last comma
  text.push_back(']');
  return text;
}

}  // namespace answer_text_detail

// Never throws on content: text that is not valid UTF-8 (a file name, an environment value) has
// each bad byte replaced with U+FFFD. A binary value (an image's pixels) is written as the array
// of its byte values, without building that array as a document first.
inline std::string answer_text(const nlohmann::json& answer) {
  if (answer.is_binary()) return answer_text_detail::byte_array_text(answer.get_binary());
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tessora
