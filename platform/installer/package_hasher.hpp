// The BLAKE2b-512 digest that a prehashed minisign signature covers, computed while the package is
// still arriving, so that verification does not need a second pass over it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace tessora::installer {

using PackageDigest = std::array<std::uint8_t, 64>;

// Hashes a growing byte array on a thread of its own, behind the thread that fills the array. The
// filling thread tells it how far the array is filled (`extend`) and, before the array may move
// to another address, makes it let go of the old one (`hold`). Not for use from several filling
// threads.
class PackageHasher {
 public:
  // A hasher with its thread running, or null when no thread can be started.
  static std::unique_ptr<PackageHasher> start();

  PackageHasher();
  PackageHasher(const PackageHasher&) = delete;
  PackageHasher& operator=(const PackageHasher&) = delete;
  ~PackageHasher();

  // The array now starts at `base` and its first `filled` bytes are final. Each call names at
  // least the bytes of the previous one, with the same values.
  void extend(const std::uint8_t* base, std::size_t filled);

  // Returns once nothing reads the array; nothing will until the next `extend`.
  void hold();

  // A last `extend`, then waits for the hashing to end: the digest of the whole array, which
  // must not change any more. The hasher is spent afterwards.
  PackageDigest finish(const std::uint8_t* base, std::size_t filled);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;      // the hashing thread waits here for bytes
  std::condition_variable progress_;  // the filling thread waits here for the hashing thread
  const std::uint8_t* base_ = nullptr;
  std::size_t filled_ = 0;
  std::size_t hashed_ = 0;
  bool held_ = false;
  bool reading_ = false;
  bool sleeping_ = false;
  bool finishing_ = false;
  bool abandoned_ = false;
  PackageDigest digest_{};
  std::thread thread_;
};

}  // namespace tessora::installer
