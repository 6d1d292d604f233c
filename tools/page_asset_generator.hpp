// Build-time side of the embedded page assets: compresses the page folder's files, computes the
// script hashes of the page's content security policy, and writes the C++ source of the table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/page_asset_table.hpp"
#include "base/result.hpp"

namespace tessora::tools {

struct AssetSourceFile {
  std::string key;  // "/" + path inside the page folder
  std::vector<std::uint8_t> bytes;
};

struct GeneratedPolicyHash {
  PolicyHashKind kind;
  std::string source;
};

struct GeneratedAsset {
  std::string key;
  std::vector<std::uint8_t> stream;  // one complete Brotli stream
};

struct GeneratedAssetTable {
  std::vector<GeneratedAsset> assets;  // stored order
  std::vector<GeneratedPolicyHash> global_hashes;
  std::vector<std::pair<std::string, std::vector<GeneratedPolicyHash>>> page_hashes;
};

// One complete Brotli stream at quality 11 with a 22-bit window.
Result<std::vector<std::uint8_t>, std::string> brotli_compress(std::span<const std::uint8_t> bytes);

// "'sha256-<base64>'" of the script text with every CR LF folded to LF, so the hash does not
// depend on the line endings the file was checked out with.
std::string script_policy_hash(std::string_view script_text);

// The stored order: "/main.js", "/index.html", "/boot-policy.js", "/styles.css" (those present),
// then every other key in byte order.
std::vector<std::string> stored_asset_order(std::vector<std::string> keys);

// Compresses every file, hashes the scripts (boot-policy.js first, then main.js, then any other
// script in byte order) and gives every HTML page an empty list of its own hashes.
Result<GeneratedAssetTable, std::string> generate_asset_table(std::vector<AssetSourceFile> files);

// The C++ source defining `<name_space>::<function_name>()` that returns the table.
std::string asset_table_source(const GeneratedAssetTable& table, std::string_view name_space,
                               std::string_view function_name, std::string_view header_include);

// The matching header declaring that function.
std::string asset_table_header(std::string_view name_space, std::string_view function_name);

}  // namespace tessora::tools
