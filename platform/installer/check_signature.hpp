// Proof that a downloaded update package was signed with the configured key, for the release the
// update endpoint announced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "installer/package_digest.hpp"

namespace tessora::installer {

// Name of the release tool that produces the ".sig" files, quoted when a signature text is not one.
inline constexpr std::string_view kBundlerName = "release bundler";

// Verifies `package` against `signature_base64` (base64 of a minisign signature file) with
// `pubkey_base64` (base64 of a minisign public-key file). When the trusted comment carries a
// "version:" field it must name `release_version`; without one the package is accepted unless
// `require_signed_version` is set. Fails with the text the user sees.
Result<void, std::string> check_signature(std::span<const std::uint8_t> package,
                                          std::string_view signature_base64,
                                          std::string_view pubkey_base64,
                                          std::string_view release_version,
                                          bool require_signed_version);

// The same check, given the BLAKE2b-512 digest of `package` when it was computed while the package
// arrived; a prehashed signature is then checked against it without reading the package again.
Result<void, std::string> check_signature(std::span<const std::uint8_t> package,
                                          const std::optional<PackageDigest>& package_digest,
                                          std::string_view signature_base64,
                                          std::string_view pubkey_base64,
                                          std::string_view release_version,
                                          bool require_signed_version);

// True when `signature_base64` is a well-formed signature of the prehashed kind, whose check needs
// the package's digest.
bool is_prehashed_signature(std::string_view signature_base64);

}  // namespace tessora::installer
