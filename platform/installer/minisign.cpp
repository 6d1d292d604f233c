/*
 * Parses the minisign public-key and signature files into fixed-size fields, reading line by line
 * and decoding each binary line with the strict base64 decoder. Each binary line must decode to an
 * exact size and begin with known algorithm bytes. A shape error gives the invalid-encoding text,
 * and an unknown algorithm gives the unsupported-algorithm text.
 */
#include "installer/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "installer/base64.hpp"

namespace tessora::installer {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Splits off one line ended by "\n" or "\r\n"; the last line's end is optional.
struct LineReader {
  std::string_view rest;
  bool exhausted = false;

  // A text ending in a newline leaves `rest` empty but not exhausted, so one more call yields an
  // empty line.
  std::optional<std::string_view> next() {
    if (exhausted) return std::nullopt;
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (newline == std::string_view::npos) {
      exhausted = true;
      rest = {};
    } else {
      rest.remove_prefix(newline + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return line;
  }
};

// A decoding failure and a wrong length both give nothing, so callers report a single error text.
std::optional<std::vector<std::uint8_t>> decode_exact(std::string_view line, std::size_t size) {
  auto decoded = decode_base64(line);
  if (!decoded.ok() || decoded->size() != size) return std::nullopt;
  return std::move(decoded).value();
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& source,
               std::size_t offset) {
  // The source must hold at least offset plus N bytes; the exact sizes checked by `decode_exact`
  // assure this.
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

}  // namespace

Result<MinisignPublicKey> parse_public_key(std::string_view file_text) {
  LineReader lines{file_text};
  const auto comment = lines.next();
  // The comment line must end in a newline, or no key line follows. Lines after the key line are
  // ignored.
  if (!comment || lines.exhausted) return Err{std::string(kInvalidEncoding)};
  const auto key_line = lines.next();
  // 42 bytes: two algorithm bytes, the 8-byte key id at offset 2, and the 32-byte key at offset
  // 10.
  const auto bytes = decode_exact(key_line.value_or(""), 42);
  if (!bytes) return Err{std::string(kInvalidEncoding)};
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
    return Err{std::string(kUnsupportedAlgorithm)};
  }
  MinisignPublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view file_text) {
  LineReader lines{file_text};
  const auto untrusted = lines.next();
  const auto signature_line = lines.next();
  const auto trusted_line = lines.next();
  const auto global_line = lines.next();
  // Nothing may follow the fourth line: every byte of the file is accounted for.
  if (!untrusted || !signature_line || !trusted_line || !global_line || !lines.rest.empty()) {
    return Err{std::string(kInvalidEncoding)};
  }
  // 74 bytes: two algorithm bytes, the 8-byte key id, and the 64-byte signature at offset 10.
  // These checks run before the algorithm byte is read, so a malformed file reports invalid
  // encoding even when its algorithm is unknown.
  const auto signature_bytes = decode_exact(*signature_line, 74);
  if (!signature_bytes || (*signature_bytes)[0] != 'E' ||
      !trusted_line->starts_with(kTrustedPrefix)) {
    return Err{std::string(kInvalidEncoding)};
  }
  const auto global_bytes = decode_exact(*global_line, 64);
  if (!global_bytes) return Err{std::string(kInvalidEncoding)};

  MinisignSignature signature;
  switch ((*signature_bytes)[1]) {
    case 'd':
      signature.algorithm = SignatureAlgorithm::kLegacy;
      break;
    case 'D':
      signature.algorithm = SignatureAlgorithm::kPrehashed;
      break;
    default:
      return Err{std::string(kUnsupportedAlgorithm)};
  }
  copy_into(signature.key_id, *signature_bytes, 2);
  copy_into(signature.signature, *signature_bytes, 10);
  signature.trusted_comment = std::string(trusted_line->substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global_bytes, 0);
  return signature;
}

}  // namespace tessora::installer
