#include "installer/package_hasher.hpp"

#include <sodium.h>

#include <algorithm>
#include <system_error>

namespace tessora::installer {
namespace {

// The hashing thread takes the bytes in slices of this size, so that a `hold` never waits long.
constexpr std::size_t kSlice = std::size_t{1} << 20;
// A sleeping hashing thread is woken once this much is waiting: a wake-up per received chunk
// would cost the receiving thread a system call each time.
constexpr std::size_t kWakeAfter = std::size_t{1} << 20;

}  // namespace

std::unique_ptr<PackageHasher> PackageHasher::start() {
  try {
    return std::make_unique<PackageHasher>();
  } catch (const std::system_error&) {
    return nullptr;
  }
}

PackageHasher::PackageHasher() {
  // Picks the fastest implementation for this processor; harmless when done before. Without it
  // the portable implementation computes the same digest.
  [[maybe_unused]] const int ready = sodium_init();
  thread_ = std::thread([this] { run(); });
}

PackageHasher::~PackageHasher() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;  // dropped unfinished: stop at the next slice, the digest is never read
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PackageHasher::extend(const std::uint8_t* base, std::size_t filled) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    base_ = base;
    filled_ = filled;
    held_ = false;
    wake = sleeping_ && filled_ - hashed_ >= kWakeAfter;
  }
  if (wake) wake_.notify_one();
}

void PackageHasher::hold() {
  std::unique_lock lock(mutex_);
  held_ = true;
  progress_.wait(lock, [this] { return !reading_; });
}

PackageDigest PackageHasher::finish(const std::uint8_t* base, std::size_t filled) {
  {
    std::lock_guard lock(mutex_);
    base_ = base;
    filled_ = filled;
    held_ = false;
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return digest_;
}

void PackageHasher::run() {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::unique_lock lock(mutex_);
  for (;;) {
    sleeping_ = true;
    wake_.wait(lock, [this] {
      return abandoned_ || (!held_ && (finishing_ || filled_ > hashed_));
    });
    sleeping_ = false;
    if (abandoned_) return;
    if (filled_ == hashed_) break;  // finishing, and everything is hashed
    const std::uint8_t* slice = base_ + hashed_;
    const std::size_t length = std::min(filled_ - hashed_, kSlice);
    reading_ = true;
    lock.unlock();
    crypto_generichash_update(&state, slice, length);
    lock.lock();
    reading_ = false;
    hashed_ += length;
    progress_.notify_all();
  }
  crypto_generichash_final(&state, digest_.data(), digest_.size());
}

}  // namespace tessora::installer
