#include "updater/package_receiver.hpp"

namespace tessora {

PackageReceiver::PackageReceiver(bool compute_digest) {
  if (compute_digest) hasher_ = installer::PackageHasher::start();
}

bool PackageReceiver::receive(std::span<const std::uint8_t> chunk) {
  // A package with a chunk missing must never pass for whole.
  if (spent_) return false;
  // Growing may move the bytes, so the hasher must first let go of their old address.
  const bool may_move = buffer_.size() + chunk.size() > buffer_.capacity();
  if (hasher_ && may_move) hasher_->hold();
  if (!buffer_.append(chunk)) {
    spent_ = true;
    hasher_.reset();
    return false;
  }
  if (hasher_) hasher_->extend(buffer_.data(), buffer_.size());
  return true;
}

DownloadedPackage PackageReceiver::finish() && {
  std::optional<installer::PackageDigest> digest;
  if (hasher_) digest = hasher_->finish(buffer_.data(), buffer_.size());
  hasher_.reset();
  return DownloadedPackage(std::move(buffer_), digest);
}

}  // namespace tessora
