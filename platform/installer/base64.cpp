#include "installer/base64.hpp"

#include <array>
#include <string>

namespace tessora::installer {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

std::string invalid_symbol(std::string_view kind, unsigned char byte, std::size_t offset) {
  return std::string(kind) + ' ' + std::to_string(byte) + ", offset " + std::to_string(offset) +
         '.';
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Padding may only be the trailing run of at most two "="; any other "=" is a stray symbol.
  std::size_t data_end = text.size();
  while (data_end > 0 && text[data_end - 1] == kPad) --data_end;
  const std::size_t pad_count = text.size() - data_end;
  // The first offending byte is reported, reading from the start.
  for (std::size_t i = 0; i < data_end; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (kTable[byte] == kInvalid) {
      return Err{invalid_symbol("Invalid symbol", byte, i)};
    }
  }
  if (pad_count > 2) {
    return Err{invalid_symbol("Invalid symbol", kPad, data_end)};
  }

  const std::size_t symbols = data_end;
  const std::size_t remainder = symbols % 4;
  if (remainder == 1) {
    return Err{"Invalid input length: " + std::to_string(symbols)};
  }
  const std::size_t expected_pads = remainder == 0 ? 0 : 4 - remainder;
  if (pad_count != expected_pads) {
    return Err{std::string("Invalid padding")};
  }
  if (remainder != 0) {
    // The bits of the last symbol that do not make a whole byte must be zero, so that every
    // byte string has exactly one encoding.
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    const std::uint8_t unused_mask = remainder == 2 ? 0x0F : 0x03;
    if ((kTable[last] & unused_mask) != 0) {
      return Err{invalid_symbol("Invalid last symbol", last, symbols - 1)};
    }
  }

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    accumulator = (accumulator << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFFu));
    }
  }
  return out;
}

}  // namespace tessora::installer
