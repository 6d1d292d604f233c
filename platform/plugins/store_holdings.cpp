/*
 * Tallies each store file's size and keeps total_ equal to the sum of their charges, checked
 * against bound_. fits asks whether a proposed size keeps that sum within the bound, and record
 * applies the size.
 */
#include "plugins/store_holdings.hpp"

#include <algorithm>

namespace tessora {

std::string stores_together_too_large(std::string_view name) {
  return "cannot write store \"" + std::string(name) +
         "\": the stores together would hold more than " +
         std::to_string(kLargestStoresTogether / (1024 * 1024)) + " MiB; the change is not kept";
}

std::uint64_t store_charge(StoreSize size) {
  // Example: on_disk 5000 and waiting 0 round up to 8192; a store of zero size is charged 0.
  const std::uint64_t bytes = std::max(size.on_disk, size.waiting);
  return (bytes + kSmallestStoreCharge - 1) / kSmallestStoreCharge * kSmallestStoreCharge;
}

StoreSize StoreHoldings::of(const std::filesystem::path& file) const {
  auto it = sizes_.find(file);
  return it == sizes_.end() ? StoreSize{} : it->second;
}

bool StoreHoldings::fits(const std::filesystem::path& file, StoreSize after) const {
  const std::uint64_t before = store_charge(of(file));
  const std::uint64_t charge = store_charge(after);
  // A change that does not raise the charge always passes, even past the bound. Otherwise before
  // is part of total_, so the subtraction cannot underflow.
  return charge <= before || total_ - before + charge <= bound_;
}

void StoreHoldings::record(const std::filesystem::path& file, StoreSize size) {
  auto& held = sizes_[file];
  // operator[] starts a new file at zero size, so its old charge is 0.
  total_ = total_ - store_charge(held) + store_charge(size);
  held = size;
  // Empty entries are dropped; their charge is 0, so total_ is unaffected.
  if (size.on_disk == 0 && size.waiting == 0) sizes_.erase(file);
}

}  // namespace tessora
