// The memory that a downloaded update package is received into: one growable byte array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessora {

// Starts empty and grows as bytes are appended; it is never sized from what a server announces.
// The bytes live in an anonymous memory file (never on disk) that grows with each append, the
// way a file grows on a memory file system: growth copies nothing that was already received,
// and the received bytes go straight into the kernel's pages instead of through freshly mapped
// memory, whose page faults cost more than the copy itself. The bytes are mapped into the address
// space only when someone asks for them as an array.
class PackageBuffer {
 public:
  PackageBuffer() = default;
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  ~PackageBuffer();

  // Adds `bytes` at the end. False when the system has no memory for them; the buffer is then
  // spent: it keeps failing and holds no package.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);

  std::size_t size() const { return size_; }

  // The memory file, for reading received bytes with pread(2) while more arrive; -1 while empty.
  int file() const { return fd_; }

  // All bytes as one array, valid until the next append or the end of the buffer. Empty when the
  // bytes cannot be mapped (only when the system is out of memory).
  std::span<const std::uint8_t> bytes() const;

 private:
  void release();

  int fd_ = -1;
  std::size_t size_ = 0;
  bool spent_ = false;
  mutable const std::uint8_t* mapping_ = nullptr;
  mutable std::size_t mapped_size_ = 0;
};

}  // namespace tessora
