// A PageAssetTable over a table generated in memory, for tests that need to alter the data.
#pragma once

#include <algorithm>
#include <vector>

#include "assets/page_asset_table.hpp"
#include "page_asset_generator.hpp"

namespace tessora::testing {

// Owns a generated table and the vectors that a PageAssetTable is built over, so tests can change
// generated data and then serve it. The constructor copies keys and streams into PageAsset
// entries, adds a key-sorted index of positions into them, and converts the global and per-page
// hash lists.
class GeneratedTableView {
 public:
  explicit GeneratedTableView(tools::GeneratedAssetTable generated)
      : generated_(std::move(generated)) {
    for (const auto& asset : generated_.assets) assets_.push_back({asset.key, asset.stream});
    // The index keeps each asset's position in assets_ while being sorted by key, so lookups by
    // key lead back to the stored order.
    for (std::size_t i = 0; i < assets_.size(); ++i) index_.push_back({assets_[i].key, i});
    std::sort(index_.begin(), index_.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    for (const auto& hash : generated_.global_hashes) global_.push_back({hash.kind, hash.source});
    // Reserving first keeps page_lists_ from reallocating, because each pages_ entry refers to a
    // list already placed in it.
    page_lists_.reserve(generated_.page_hashes.size());
    for (const auto& [key, hashes] : generated_.page_hashes) {
      auto& list = page_lists_.emplace_back();
      for (const auto& hash : hashes) list.push_back({hash.kind, hash.source});
      pages_.push_back({key, list});
    }
  }
  // Copying is deleted, so the vectors that table() is built over stay tied to this one object.
  GeneratedTableView(const GeneratedTableView&) = delete;
  GeneratedTableView& operator=(const GeneratedTableView&) = delete;

  // Builds a fresh PageAssetTable over the members on each call; it is meant to be used while this
  // view exists.
  PageAssetTable table() const { return PageAssetTable{assets_, index_, global_, pages_}; }

 private:
  tools::GeneratedAssetTable generated_;
  std::vector<PageAsset> assets_;
  std::vector<PageAssetIndexEntry> index_;
  std::vector<PolicyHash> global_;
  std::vector<std::vector<PolicyHash>> page_lists_;
  std::vector<PagePolicyHashes> pages_;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tessora::testing
