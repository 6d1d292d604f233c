/*
 * Wraps a libcrypto BLAKE2b-512 context in a digester that is fed piece by piece, with a one-call
 * form on top. Any library failure releases the context, after which every call fails.
 */
#include "installer/package_digest.hpp"

#include <openssl/evp.h>

#include <utility>

namespace tessora::installer {

void PackageDigester::FreeContext::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

PackageDigester::PackageDigester(std::unique_ptr<evp_md_ctx_st, FreeContext> context)
    : context_(std::move(context)) {}

std::optional<PackageDigester> PackageDigester::start() {
  std::unique_ptr<evp_md_ctx_st, FreeContext> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1 ||
      EVP_MD_CTX_get_size(context.get()) != static_cast<int>(PackageDigest{}.size())) {
    return std::nullopt;
  }
  return PackageDigester(std::move(context));
}

bool PackageDigester::update(std::span<const std::uint8_t> bytes) {
  if (!context_) return false;
  // Empty input skips the library call and keeps the digester usable.
  if (bytes.empty()) return true;
  if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1) return true;
  context_.reset();
  return false;
}

std::optional<PackageDigest> PackageDigester::finish() {
  if (!context_) return std::nullopt;
  PackageDigest digest{};
  unsigned int length = 0;
  const bool done =
      EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == digest.size();
  // The context is released whether or not finishing worked, so a digester yields at most one
  // digest.
  context_.reset();
  if (!done) return std::nullopt;
  return digest;
}

std::optional<PackageDigest> package_digest(std::span<const std::uint8_t> bytes) {
  auto digester = PackageDigester::start();
  if (!digester || !digester->update(bytes)) return std::nullopt;
  return digester->finish();
}

}  // namespace tessora::installer
