#include "updater/package_receiver.hpp"

namespace tessora {

bool PackageReceiver::receive(std::span<const std::uint8_t> chunk) {
  if (!buffer_.append(chunk)) {
    hasher_.reset();
    return false;
  }
  if (compute_digest_ && !hasher_ && buffer_.file() >= 0) {
    hasher_ = installer::PackageHasher::start(buffer_.file());
    compute_digest_ = hasher_ != nullptr;
  }
  if (hasher_) hasher_->extend(buffer_.size());
  return true;
}

DownloadedPackage PackageReceiver::finish() && {
  std::optional<installer::PackageDigest> digest;
  if (hasher_) digest = hasher_->finish(buffer_.size());
  hasher_.reset();
  return DownloadedPackage(std::move(buffer_), digest);
}

}  // namespace tessora
