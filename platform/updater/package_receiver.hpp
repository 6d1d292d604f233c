// Where a package download puts the body: the package buffer and, for a prehashed signature, the
// digest that is computed while the bytes arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "installer/package_hasher.hpp"
#include "updater/package_buffer.hpp"

namespace tessora {

// A whole downloaded package, ready for verification and the hand-over.
class DownloadedPackage {
 public:
  DownloadedPackage(PackageBuffer buffer, std::optional<installer::PackageDigest> digest)
      : buffer_(std::move(buffer)), digest_(digest) {}

  std::span<const std::uint8_t> bytes() const { return buffer_.bytes(); }
  std::size_t size() const { return buffer_.size(); }
  // The BLAKE2b-512 digest of exactly `bytes()`, when it was computed during the download.
  const std::optional<installer::PackageDigest>& digest() const { return digest_; }

 private:
  PackageBuffer buffer_;
  std::optional<installer::PackageDigest> digest_;
};

using DownloadedHandler = std::function<void(DownloadedPackage)>;

class PackageReceiver {
 public:
  // With `compute_digest`, the digest is computed alongside by tasks given to `start_task` (when
  // the file can be shared with them; otherwise verification reads the package once more).
  PackageReceiver(bool compute_digest, installer::TaskStarter start_task)
      : compute_digest_(compute_digest), start_task_(std::move(start_task)) {}
  PackageReceiver(const PackageReceiver&) = delete;
  PackageReceiver& operator=(const PackageReceiver&) = delete;
  // A receiver dropped unfinished stops its hashing.
  ~PackageReceiver();

  // Appends one body chunk. False when there is no memory for it; the receiver is then spent.
  [[nodiscard]] bool receive(std::span<const std::uint8_t> chunk);

  // The package as received so far, which is the whole package once the body has ended. `done`
  // runs once the digest is ready: from a task of `start_task` when one was being computed, at
  // once otherwise.
  void finish(DownloadedHandler done) &&;

 private:
  bool compute_digest_;
  installer::TaskStarter start_task_;
  PackageBuffer buffer_;
  std::shared_ptr<installer::PackageHasher> hasher_;
};

}  // namespace tessora
