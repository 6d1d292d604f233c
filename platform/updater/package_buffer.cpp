/*
 * Holds a downloaded package in an anonymous memory file. append writes each chunk at the current
 * end with pwrite, and bytes maps the whole file read-only on demand and caches that mapping.
 * release unmaps and closes everything; it serves the destructor, move assignment and a failed
 * write.
 */
#include "updater/package_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace tessora {

// The source is left with no file and no mapping, so its destructor frees nothing that is now
// owned here.
PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      spent_(std::exchange(other.spent_, false)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    spent_ = std::exchange(other.spent_, false);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() {
  release();
}

void PackageBuffer::release() {
  if (mapping_ != nullptr) ::munmap(const_cast<std::uint8_t*>(mapping_), mapped_size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // spent_ is left as it is, so a buffer that failed keeps refusing appends.
  size_ = 0;
  mapping_ = nullptr;
  mapped_size_ = 0;
}

bool PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (spent_) return false;
  if (bytes.empty()) return true;
  if (fd_ < 0) {
    // Created at the first non-empty append, so an empty buffer has no file and file() answers -1.
    fd_ = ::memfd_create("update-package", MFD_CLOEXEC);
    if (fd_ < 0) {
      spent_ = true;
      return false;
    }
  }
  while (!bytes.empty()) {
    // Each write asks for at most 1 GiB, and a short write loops with the rest, so a 3 GiB chunk
    // takes at least three writes.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
    const ssize_t written = ::pwrite(fd_, bytes.data(), piece, static_cast<off_t>(size_));
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes also counts as failure, which keeps the loop from spinning.
    if (written <= 0) {
      // A part of the chunk may be in the file: the buffer no longer holds a clean prefix.
      spent_ = true;
      release();
      return false;
    }
    size_ += static_cast<std::size_t>(written);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

std::span<const std::uint8_t> PackageBuffer::bytes() const {
  if (size_ == 0) return {};
  // A mapping made at an earlier size is dropped: one mapped at 100 bytes is replaced by one of
  // 150 after 50 more bytes arrive.
  if (mapping_ != nullptr && mapped_size_ != size_) {
    ::munmap(const_cast<std::uint8_t*>(mapping_), mapped_size_);
    mapping_ = nullptr;
  }
  if (mapping_ == nullptr) {
    void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    // mapping_ stays null, so a later call tries again.
    if (mapping == MAP_FAILED) return {};
    mapping_ = static_cast<const std::uint8_t*>(mapping);
    mapped_size_ = size_;
  }
  return {mapping_, size_};
}

}  // namespace tessora
