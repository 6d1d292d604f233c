// What the store files of one folder hold together, on disk and in memory, against one bound: a
// page may open any number of stores, and without it each could fill its own file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tessora {

// The most text that the stores hold together: twice the largest store, far above what pages
// keep in them, and little beside the memory and disk of a front-desk computer.
inline constexpr std::uint64_t kLargestStoresTogether = 64 * 1024 * 1024;

// Each store file counts at least this much: a block on disk, and its bookkeeping in memory.
inline constexpr std::uint64_t kSmallestStoreCharge = 4096;

// The error text for a change that would take the stores together past kLargestStoresTogether.
std::string stores_together_too_large(std::string_view name);

// The bytes of one store: its file, and its changes that wait for "save" (0: none).
struct StoreSize {
  std::uint64_t on_disk = 0;
  std::uint64_t waiting = 0;
};

class StoreHoldings {
 public:
  explicit StoreHoldings(std::uint64_t bound = kLargestStoresTogether) : bound_(bound) {}

  StoreSize of(const std::filesystem::path& file) const;

  // Whether `file` may come to hold `after`: the stores together stay within the bound, or the
  // change does not make them larger (a folder past the bound can still be emptied).
  bool fits(const std::filesystem::path& file, StoreSize after) const;

  void record(const std::filesystem::path& file, StoreSize size);

  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t bound_;
  std::uint64_t total_ = 0;
  std::map<std::filesystem::path, StoreSize> sizes_;
};

// The charge of a store of `size`: the larger of its file and its waiting text, whole blocks.
std::uint64_t store_charge(StoreSize size);

}  // namespace tessora
