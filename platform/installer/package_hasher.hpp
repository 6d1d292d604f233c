// The BLAKE2b-512 digest that a prehashed minisign signature covers, computed while the package is
// still arriving, so that verification does not need a second pass over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "installer/package_digest.hpp"

namespace tessora::installer {

// Runs a piece of work on a worker thread (the command tasks' runtime).
using TaskStarter = std::function<void(std::function<void()>)>;
// Receives the digest of the whole package, or nothing when the file could not be read.
using DigestHandler = std::function<void(std::optional<PackageDigest>)>;

// Hashes a growing file behind the thread that writes it, which tells it how far the file is
// final (`extend`). The hashing runs as tasks that are started only while there are bytes to
// hash, so a download that waits for the network holds no thread here either. Reading from the
// file, not from a mapping of it, keeps the pages out of the address space.
class PackageHasher : public std::enable_shared_from_this<PackageHasher> {
 public:
  // A hasher of `file` (a descriptor of its own is kept, so the caller may close theirs), or
  // null when the descriptor cannot be duplicated.
  static std::shared_ptr<PackageHasher> start(int file, TaskStarter start_task);

  PackageHasher(int own_file, TaskStarter start_task);
  PackageHasher(const PackageHasher&) = delete;
  PackageHasher& operator=(const PackageHasher&) = delete;
  ~PackageHasher();

  // The first `filled` bytes of the file are final. Each call names at least as many as the
  // previous one.
  void extend(std::size_t filled);

  // A last `extend`; `done` then gets the digest of the first `filled` bytes, from a task.
  void finish(std::size_t filled, DigestHandler done);

  // Stops hashing at the next slice; the digest is never handed out.
  void abandon();

 private:
  void start_hashing_locked();
  void hash_some();

  int file_;
  TaskStarter start_task_;
  std::mutex mutex_;
  std::size_t filled_ = 0;
  std::size_t hashed_ = 0;
  bool running_ = false;  // a hashing task is started or under way
  bool finishing_ = false;
  bool abandoned_ = false;
  bool failed_ = false;
  DigestHandler done_;
  // Touched only by the one hashing task that runs at a time.
  std::optional<PackageDigester> digester_;
  std::vector<std::uint8_t> slice_;
};

}  // namespace tessora::installer
