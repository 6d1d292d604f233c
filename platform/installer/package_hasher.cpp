#include "installer/package_hasher.hpp"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace tessora::installer {
namespace {

// Read size of the hashing thread: large enough to make reads cheap, small enough to stay in the
// processor's cache between the read and the hash.
constexpr std::size_t kSlice = std::size_t{256} << 10;
// A sleeping hashing thread is woken once this much is waiting: a wake-up per received chunk
// would cost the receiving thread a system call each time.
constexpr std::size_t kWakeAfter = std::size_t{1} << 20;

}  // namespace

std::unique_ptr<PackageHasher> PackageHasher::start(int file) {
  try {
    return std::make_unique<PackageHasher>(file);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

PackageHasher::PackageHasher(int file) : file_(file) {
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

void PackageHasher::extend(std::size_t filled) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    filled_ = std::max(filled_, filled);
    wake = sleeping_ && filled_ - hashed_ >= kWakeAfter;
  }
  if (wake) wake_.notify_one();
}

std::optional<PackageDigest> PackageHasher::finish(std::size_t filled) {
  {
    std::lock_guard lock(mutex_);
    filled_ = std::max(filled_, filled);
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (failed_ || hashed_ != filled) return std::nullopt;
  return digest_;
}

void PackageHasher::run() {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> slice(kSlice);
  std::unique_lock lock(mutex_);
  for (;;) {
    sleeping_ = true;
    wake_.wait(lock, [this] { return abandoned_ || finishing_ || filled_ > hashed_; });
    sleeping_ = false;
    if (abandoned_) return;
    if (filled_ == hashed_) break;  // finishing, and everything is hashed
    const std::size_t offset = hashed_;
    const std::size_t length = std::min(filled_ - hashed_, kSlice);
    lock.unlock();
    const ssize_t got = ::pread(file_, slice.data(), length, static_cast<off_t>(offset));
    const bool interrupted = got < 0 && errno == EINTR;
    if (got > 0) crypto_generichash_update(&state, slice.data(), static_cast<std::size_t>(got));
    lock.lock();
    if (interrupted) continue;
    if (got <= 0) {
      failed_ = true;
      return;
    }
    hashed_ += static_cast<std::size_t>(got);
  }
  crypto_generichash_final(&state, digest_.data(), digest_.size());
}

}  // namespace tessora::installer
