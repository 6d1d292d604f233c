/*
 * Looks assets up in a key-sorted index, decompresses them on each lookup and gathers the policy
 * hashes for a page.
 */
#include "assets/page_asset_table.hpp"

#include <algorithm>

#include "assets/brotli_stream.hpp"

namespace tessora {

std::optional<std::vector<std::uint8_t>> PageAssetTable::find_asset(std::string_view key) const {
  // The binary search needs index_ sorted by key; an index entry pointing past assets_ is treated
  // as missing.
  const auto slot = std::lower_bound(
      index_.begin(), index_.end(), key,
      [](const PageAssetIndexEntry& entry, std::string_view wanted) { return entry.key < wanted; });
  if (slot == index_.end() || slot->key != key || slot->asset >= assets_.size()) {
    return std::nullopt;
  }
  const PageAsset& asset = assets_[slot->asset];
  // The compressed size seeds the output buffer, and decoding happens anew on every call.
  return decode_brotli_stream(asset.data, asset.data.size());
}

std::vector<PolicyHash> PageAssetTable::policy_hashes_for(std::string_view page_key) const {
  // Table-wide hashes come first, then those of the first page entry with this exact key.
  std::vector<PolicyHash> hashes(global_hashes_.begin(), global_hashes_.end());
  for (const PagePolicyHashes& page : page_hashes_) {
    if (page.page_key == page_key) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return hashes;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>>
PageAssetTable::list_assets() const {
  // The pairs view the table's own storage and stay valid only while the table does.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listed;
  listed.reserve(assets_.size());
  for (const PageAsset& asset : assets_) listed.emplace_back(asset.key, asset.data);
  return listed;
}

void PageAssetTable::prepare(const ShellApp& /*app*/) const {}

}  // namespace tessora
