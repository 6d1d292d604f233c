// The BLAKE2b-512 digest that a prehashed minisign signature covers, computed while the package is
// still arriving, so that verification does not need a second pass over it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessora::installer {

using PackageDigest = std::array<std::uint8_t, 64>;

// Hashes a growing file on a thread of its own, behind the thread that writes the file, which
// tells it how far the file is final (`extend`). Reading from the file, not from a mapping of
// it, keeps the pages out of the address space.
class PackageHasher {
 public:
  // A hasher of `file` with its thread running, or null when no thread can be started. The file
  // must stay open until `finish` returns or the hasher is gone.
  static std::unique_ptr<PackageHasher> start(int file);

  explicit PackageHasher(int file);
  PackageHasher(const PackageHasher&) = delete;
  PackageHasher& operator=(const PackageHasher&) = delete;
  ~PackageHasher();

  // The first `filled` bytes of the file are final. Each call names at least as many as the
  // previous one.
  void extend(std::size_t filled);

  // A last `extend`, then waits for the hashing to end: the digest of the first `filled` bytes,
  // or nothing when the file could not be read. The hasher is spent afterwards.
  std::optional<PackageDigest> finish(std::size_t filled);

 private:
  void run();

  int file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t filled_ = 0;
  std::size_t hashed_ = 0;
  bool sleeping_ = false;
  bool finishing_ = false;
  bool abandoned_ = false;
  bool failed_ = false;
  PackageDigest digest_{};
  std::thread thread_;
};

}  // namespace tessora::installer
