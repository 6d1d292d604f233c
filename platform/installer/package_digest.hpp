// The BLAKE2b-512 digest that a prehashed minisign signature covers.
//
// It is computed with libcrypto's implementation rather than libsodium's: the digests are the
// same, but libcrypto's runs about one and a half times as fast here, and hashing is what bounds
// the update road once the package arrives quickly. libcrypto is already loaded as the HTTP
// client's TLS library; libsodium keeps the Ed25519 checks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct evp_md_ctx_st;

namespace tessora::installer {

using PackageDigest = std::array<std::uint8_t, 64>;

// A digest computed piece by piece.
class PackageDigester {
 public:
  // A fresh digester, or nothing when the library cannot provide the algorithm.
  static std::optional<PackageDigester> start();

  // False when the library failed; the digester is then spent.
  bool update(std::span<const std::uint8_t> bytes);
  // The digest of everything given to `update`; nothing when the library failed. Spends the
  // digester.
  std::optional<PackageDigest> finish();

 private:
  struct FreeContext {
    void operator()(evp_md_ctx_st* context) const;
  };
  explicit PackageDigester(std::unique_ptr<evp_md_ctx_st, FreeContext> context);

  std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};

// The digest of `bytes` in one call; nothing when the library failed.
std::optional<PackageDigest> package_digest(std::span<const std::uint8_t> bytes);

}  // namespace tessora::installer
