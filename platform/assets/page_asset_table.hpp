// The wrapper page's files as constant data in the program image: each file one complete Brotli
// stream, plus the script hashes its content security policy needs. The table only points at
// that data, so copies are cheap and releasing one releases nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora {

class ShellApp;

struct PageAsset {
  std::string_view key;                // "/" + path inside the page folder
  std::span<const std::uint8_t> data;  // one complete Brotli stream
};

enum class PolicyHashKind { script, style };

struct PolicyHash {
  PolicyHashKind kind;
  std::string_view source;  // quotes included: "'sha256-...'"
};

// One slot of the exact-match index: key text to position in the asset list, sorted by key.
struct PageAssetIndexEntry {
  std::string_view key;
  std::size_t asset;
};

struct PagePolicyHashes {
  std::string_view page_key;
  std::span<const PolicyHash> hashes;
};

class PageAssetTable {
 public:
  constexpr PageAssetTable() = default;
  constexpr PageAssetTable(std::span<const PageAsset> assets,
                           std::span<const PageAssetIndexEntry> index,
                           std::span<const PolicyHash> global_hashes,
                           std::span<const PagePolicyHashes> page_hashes)
      : assets_(assets), index_(index), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  // The decompressed bytes of the asset with exactly this key; nothing when the key is unknown
  // or its stream does not decode. Decompresses anew on every call.
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const;

  // The global hashes in order, then the page's own list (empty when it has none).
  std::vector<PolicyHash> policy_hashes_for(std::string_view page_key) const;

  // Every (key, stored compressed bytes) pair in stored order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const;

  // Start-up step of the shell, called once before the start-up hook; this table needs none.
  void prepare(const ShellApp& app) const;

  std::span<const PageAsset> assets() const { return assets_; }

 private:
  std::span<const PageAsset> assets_;
  std::span<const PageAssetIndexEntry> index_;
  std::span<const PolicyHash> global_hashes_;
  std::span<const PagePolicyHashes> page_hashes_;
};

}  // namespace tessora
