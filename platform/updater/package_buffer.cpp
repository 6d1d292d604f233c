#include "updater/package_buffer.hpp"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <utility>

namespace tessora {
namespace {

// One transparent huge page: the first mapping is this large so that the kernel can back it, and
// every later doubling, with huge pages, which keeps page faults on fresh memory rare. Only the
// pages that bytes are written to take memory.
constexpr std::size_t kFirstCapacity = std::size_t{2} << 20;

}  // namespace

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() { release(); }

void PackageBuffer::release() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > std::numeric_limits<std::size_t>::max() - size_) return false;
  if (size_ + bytes.size() > capacity_ && !grow_to_hold(size_ + bytes.size())) return false;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

bool PackageBuffer::grow_to_hold(std::size_t needed) {
  std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
  while (capacity < needed) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) return false;
    capacity *= 2;
  }
  void* mapping = nullptr;
  if (data_ == nullptr) {
    mapping = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // The kernel extends the mapping in place or moves its page tables: no byte is copied.
    mapping = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  }
  if (mapping == MAP_FAILED) return false;
  if (data_ == nullptr) {
    // Advice only: without huge pages the buffer works the same, with more page faults.
    (void)::madvise(mapping, capacity, MADV_HUGEPAGE);
  }
  data_ = static_cast<std::uint8_t*>(mapping);
  capacity_ = capacity;
  return true;
}

}  // namespace tessora
