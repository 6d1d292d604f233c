// The minisign public-key and signature files, as update material carries them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora::installer {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  kLegacy,     // "Ed": the signature covers the file's bytes
  kPrehashed,  // "ED": the signature covers the file's BLAKE2b-512 digest
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// `file_text` is the decoded public-key file: an untrusted comment line, then the key line.
Result<MinisignPublicKey> parse_public_key(std::string_view file_text);

// `file_text` is the decoded four-line signature file.
Result<MinisignSignature> parse_signature(std::string_view file_text);

}  // namespace tessora::installer
