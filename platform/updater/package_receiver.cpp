/*
 * Collects chunks into a PackageBuffer and, when a digest is wanted, feeds a hasher that reads the
 * buffer's memory file as it grows. finish hands the buffer, and the digest if there is one, to
 * the handler.
 */
#include "updater/package_receiver.hpp"

namespace tessora {

PackageReceiver::~PackageReceiver() {
  if (hasher_) hasher_->abandon();
}

bool PackageReceiver::receive(std::span<const std::uint8_t> chunk) {
  if (!buffer_.append(chunk)) {
    if (hasher_) hasher_->abandon();
    hasher_.reset();
    return false;
  }
  if (compute_digest_ && !hasher_ && buffer_.file() >= 0) {
    hasher_ = installer::PackageHasher::start(buffer_.file(), start_task_);
    // If the hasher cannot start, the digest is given up and later chunks do not try again.
    compute_digest_ = hasher_ != nullptr;
  }
  if (hasher_) hasher_->extend(buffer_.size());
  return true;
}

void PackageReceiver::finish(DownloadedHandler done) && {
  auto hasher = std::move(hasher_);
  // Without a hasher, the handler runs at once with no digest.
  if (!hasher) return done(DownloadedPackage(std::move(buffer_), std::nullopt));
  // The buffer waits for the digest beside the handler; both are moved out exactly once.
  auto buffer = std::make_shared<PackageBuffer>(std::move(buffer_));
  const std::size_t size = buffer->size();
  hasher->finish(size,
                 [buffer, done = std::move(done)](std::optional<installer::PackageDigest> digest) {
                   done(DownloadedPackage(std::move(*buffer), digest));
                 });
}

}  // namespace tessora
