/*
 * Parses the host part of a URL into its serialized form. parse_host takes one of three paths:
 * bracketed text goes through parse_ipv6 and serialize_ipv6, an opaque host is checked for
 * forbidden code points and percent-encoded, and anything else is percent-decoded, converted by
 * domain_to_ascii, checked for forbidden domain code points and, when ends_in_a_number finds a
 * numeric last label, reparsed by parse_ipv4. The helpers' failures all become the one "Invalid
 * host" text, except domain_to_ascii's own error, which is passed through.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/host.hpp"
#include "url/host_detail.hpp"
#include "url/percent_encoding.hpp"
#include "url/utf8.hpp"

namespace tessora::url {
namespace {

constexpr std::string_view kInvalidHost = "Invalid host";

bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned digit_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

// Always yields at least one part: "a..b." gives "a", "", "b", "", and "" gives one empty part, so
// callers may use back() without a check.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values beyond 2^32 only need to be known as "too big", so they saturate here instead of
// wrapping around.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// A "0x" or "0X" prefix means hex, a leading "0" with more characters means octal, otherwise
// decimal; "0x" and "0" give 0, while "" or a digit outside the radix (such as "08") fails.
// Example: "0x1F" is 31, "017" is 15.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (const char ch : input) {
    const auto c = static_cast<char32_t>(static_cast<unsigned char>(ch));
    const bool ok = radix == 16   ? is_ascii_hex_digit(c)
                    : radix == 10 ? is_ascii_digit(c)
                                  : (c >= '0' && c <= '7');
    if (!ok) return std::nullopt;
    value = value * radix + digit_value(c);
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFFu);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

tessora::Result<std::string, std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return tessora::Err{std::string(kInvalidHost)};
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return tessora::Err{std::string(kInvalidHost)};
    numbers.push_back(*number);
  }
  // Every part but the last must fit in one byte; the last fills all remaining bytes.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return tessora::Err{std::string(kInvalidHost)};
  }
  // With n parts the last may use 5 - n bytes: four parts allow it up to 255, two parts
  // ("1.65535") up to 2^24 - 1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return tessora::Err{std::string(kInvalidHost)};
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return serialize_ipv4(static_cast<std::uint32_t>(address));
}

// Fills eight 16-bit pieces; `compress` records the piece where "::" stood, and at() returns a
// non-character past the end so look-ahead needs no bounds check.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? input[i] : char32_t{0xFFFFFFFF};
  };
  // A leading colon must be "::"; both are consumed and piece 0 stays zero as part of the
  // compressed run.
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer = 2;
    ++piece_index;
    compress = piece_index;
  }
  while (pointer < input.size()) {
    if (piece_index == 8) return std::nullopt;
    // A colon at the start of a piece is the second of "::"; it skips one more piece so that slot
    // stays zero too, and a second "::" fails.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits make a piece; a fifth digit is neither '.' nor ':' and fails below.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + digit_value(at(pointer));
      ++pointer;
      ++length;
    }
    // A dot means the digits just read began an embedded IPv4 address: the pointer rewinds over
    // them, they are reread as decimal, and at most two pieces may remain (piece_index 6 or less).
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (pointer < input.size()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = digit_value(at(pointer));
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A colon must be followed by more text, so "1:" fails; any other character after the digits
    // fails as well.
    if (at(pointer) == ':') {
      ++pointer;
      if (pointer >= input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces written after "::" to the end, last first. Example "1::2": 1 is stored in
  // piece 0, compress is 2 and 2 is stored there; one swap moves it to piece 7, giving
  // 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 means a single zero piece is never compressed; the strict > keeps the first of
  // equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  // After "::" the rest of the zero run is skipped; the colon before it was already written by the
  // previous piece, so only index 0 needs "::". [1,0,0,0,0,0,0,2] gives "[1::2]".
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (static_cast<unsigned>(address[i]) >> shift) & 0xFu;
      // Leading zero nibbles are dropped but the last is always written, so 0 prints "0" and
      // 0x00ab prints "ab".
      if (piece.empty() && nibble == 0 && shift > 0) continue;
      piece.push_back(kHex[nibble]);
    }
    out += piece;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Adds C0 controls, '%' and DEL to the host set.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // An empty text or a lone "." is not a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) return true;
  }
  // Hex and octal forms count too, so "a.0x1f" goes to parse_ipv4 while "a.0x1g" stays a domain.
  return parse_ipv4_number(last).has_value();
}

tessora::Result<std::string, std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // The bracketed text must be a complete IPv6 address; the result is written in its shortest
    // form.
    if (input.back() != ']' || input.size() < 2) return tessora::Err{std::string(kInvalidHost)};
    const auto address = parse_ipv6(utf8_decode(input.substr(1, input.size() - 2)));
    if (!address) return tessora::Err{std::string(kInvalidHost)};
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    const std::u32string code_points = utf8_decode(input);
    std::string out;
    for (const char32_t c : code_points) {
      // An opaque host keeps its text: '%' passes and stays as written, and only controls and
      // non-ASCII are encoded, so "é" becomes "%C3%A9".
      if (is_forbidden_host_code_point(c)) return tessora::Err{std::string(kInvalidHost)};
      append_percent_encoded(out, c, EncodeSet::C0Control);
    }
    return out;
  }
  if (input.empty()) return tessora::Err{std::string(kInvalidHost)};
  // Decoding the percent-decoded bytes turns invalid UTF-8 into U+FFFD, which IDNA rejects.
  const std::string domain = utf8_encode(utf8_decode(percent_decode(input)));
  auto ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return ascii_domain;
  // Runs on the converted text, so characters hidden behind escapes, such as a space from "%20",
  // still fail here.
  for (const char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
      return tessora::Err{std::string(kInvalidHost)};
  }
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace tessora::url
