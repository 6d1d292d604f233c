#include "installer/package_hasher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessora::installer {
namespace {

// Read size of a hashing task: large enough to make reads cheap, small enough to stay in the
// processor's cache between the read and the hash.
constexpr std::size_t kSlice = std::size_t{256} << 10;
// A hashing task is started once this much is waiting: one per received chunk would cost the
// receiving thread a hand-over each time.
constexpr std::size_t kStartAfter = std::size_t{1} << 20;
// A task hashes at most this much before it makes way for the other tasks of the runtime and
// queues its successor.
constexpr std::size_t kTaskShare = std::size_t{32} << 20;

}  // namespace

std::shared_ptr<PackageHasher> PackageHasher::start(int file, TaskStarter start_task) {
  const int own = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return std::make_shared<PackageHasher>(own, std::move(start_task));
}

PackageHasher::PackageHasher(int own_file, TaskStarter start_task)
    : file_(own_file), start_task_(std::move(start_task)), digester_(PackageDigester::start()) {
  failed_ = !digester_;
}

PackageHasher::~PackageHasher() {
  ::close(file_);
}

void PackageHasher::extend(std::size_t filled) {
  std::lock_guard lock(mutex_);
  filled_ = std::max(filled_, filled);
  if (!running_ && !failed_ && !abandoned_ && filled_ - hashed_ >= kStartAfter) {
    start_hashing_locked();
  }
}

void PackageHasher::finish(std::size_t filled, DigestHandler done) {
  std::lock_guard lock(mutex_);
  filled_ = std::max(filled_, filled);
  finishing_ = true;
  done_ = std::move(done);
  if (!running_) start_hashing_locked();
}

void PackageHasher::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  done_ = nullptr;
}

void PackageHasher::start_hashing_locked() {
  running_ = true;
  start_task_([self = shared_from_this()] { self->hash_some(); });
}

void PackageHasher::hash_some() {
  if (slice_.empty()) slice_.resize(kSlice);
  std::unique_lock lock(mutex_);
  for (std::size_t share = 0;;) {
    if (abandoned_) {
      running_ = false;
      return;
    }
    if (failed_ || filled_ == hashed_) {
      if (!finishing_) {
        running_ = false;  // caught up: the next `extend` starts another task
        return;
      }
      std::optional<PackageDigest> digest;
      if (!failed_) digest = digester_->finish();
      DigestHandler done = std::move(done_);
      lock.unlock();
      if (done) done(digest);
      return;  // spent: `running_` stays set, so no task starts again
    }
    if (share >= kTaskShare) {
      start_task_([self = shared_from_this()] { self->hash_some(); });
      return;
    }
    const std::size_t offset = hashed_;
    const std::size_t length = std::min(filled_ - hashed_, kSlice);
    lock.unlock();
    const ssize_t got = ::pread(file_, slice_.data(), length, static_cast<off_t>(offset));
    const bool interrupted = got < 0 && errno == EINTR;
    const bool hashed =
        got > 0 && digester_->update({slice_.data(), static_cast<std::size_t>(got)});
    lock.lock();
    if (interrupted) continue;
    if (!hashed) {
      failed_ = true;
      continue;
    }
    hashed_ += static_cast<std::size_t>(got);
    share += static_cast<std::size_t>(got);
  }
}

}  // namespace tessora::installer
