// The memory that a downloaded update package is received into: one growable byte array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessora {

// Starts empty and grows as bytes are appended; it is never sized from what a server announces.
// The bytes live in an anonymous mapping that grows by remapping its pages, so growth never
// copies what was already received, and the old and new array never exist side by side.
// A growth may move the bytes to a new address: pointers taken earlier are stale after any
// append that reaches beyond `capacity()`.
class PackageBuffer {
 public:
  PackageBuffer() = default;
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  ~PackageBuffer();

  // Adds `bytes` at the end. False when the system has no memory for them; the buffer then
  // holds what it held before.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  bool grow_to_hold(std::size_t needed);
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tessora
