#include "page_asset_generator.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

namespace tessora::tools {
namespace {

constexpr int kBrotliQuality = 11;
constexpr int kBrotliWindowBits = 22;

constexpr std::array<std::string_view, 4> kLeadingOrder = {"/main.js", "/index.html",
                                                           "/boot-policy.js", "/styles.css"};
constexpr std::array<std::string_view, 2> kLeadingScripts = {"/boot-policy.js", "/main.js"};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_script(std::string_view key) {
  return ends_with(key, ".js") || ends_with(key, ".mjs");
}
bool is_html(std::string_view key) {
  return ends_with(key, ".html") || ends_with(key, ".htm");
}

std::string fold_crlf(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    folded.push_back(text[i]);
  }
  return folded;
}

// A C++ string literal that survives any byte: plain characters as they are, others as
// three-digit octal escapes (which cannot run into the next character).
std::string cpp_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == ' ' || c == '\'' ||
                       c == '+' || c == '=' || c == '@';
    if (plain) {
      literal.push_back(c);
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + ((byte >> 6) & 7)),
                             static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7))};
      literal.append(digits, sizeof digits);
    }
  }
  literal.push_back('"');
  return literal;
}

std::string kind_name(PolicyHashKind kind) {
  return kind == PolicyHashKind::script ? "PolicyHashKind::script" : "PolicyHashKind::style";
}

void write_hash_array(std::ostringstream& out, std::string_view name,
                      const std::vector<GeneratedPolicyHash>& hashes) {
  if (hashes.empty()) return;
  out << "constexpr PolicyHash " << name << "[] = {\n";
  for (const GeneratedPolicyHash& hash : hashes) {
    out << "    {" << kind_name(hash.kind) << ", " << cpp_literal(hash.source) << "},\n";
  }
  out << "};\n";
}

std::string span_of(std::string_view name, bool empty) {
  return empty ? "{}" : std::string(name);
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> brotli_compress(
    std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = stream.size();
  if (!BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, stream.data())) {
    return Err{std::string("brotli compression failed")};
  }
  stream.resize(size);
  return stream;
}

std::string script_policy_hash(std::string_view script_text) {
  const std::string folded = fold_crlf(script_text);
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(folded.data()),
                     folded.size());
  std::array<char,
             sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
      encoded{};
  sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded.data()) + "'";
}

std::vector<std::string> stored_asset_order(std::vector<std::string> keys) {
  std::vector<std::string> ordered;
  ordered.reserve(keys.size());
  for (std::string_view leading : kLeadingOrder) {
    if (auto found = std::find(keys.begin(), keys.end(), leading); found != keys.end()) {
      ordered.push_back(std::move(*found));
      keys.erase(found);
    }
  }
  std::sort(keys.begin(), keys.end());
  for (std::string& key : keys) ordered.push_back(std::move(key));
  return ordered;
}

Result<GeneratedAssetTable, std::string> generate_asset_table(std::vector<AssetSourceFile> files) {
  if (sodium_init() < 0) return Err{std::string("libsodium could not be initialised")};
  std::set<std::string> seen;
  std::vector<std::string> keys;
  for (const AssetSourceFile& file : files) {
    if (file.key.empty() || file.key.front() != '/') {
      return Err{"asset key must start with \"/\": " + file.key};
    }
    if (!seen.insert(file.key).second) return Err{"asset key given twice: " + file.key};
    keys.push_back(file.key);
  }
  auto file_of = [&files](std::string_view key) -> const AssetSourceFile& {
    return *std::find_if(files.begin(), files.end(),
                         [key](const AssetSourceFile& file) { return file.key == key; });
  };

  GeneratedAssetTable table;
  const std::vector<std::string> order = stored_asset_order(keys);
  for (const std::string& key : order) {
    auto stream = brotli_compress(file_of(key).bytes);
    if (!stream) return Err{key + ": " + stream.error()};
    table.assets.push_back(GeneratedAsset{key, std::move(stream).value()});
  }

  std::vector<std::string> scripts;
  for (std::string_view leading : kLeadingScripts) {
    if (seen.contains(std::string(leading))) scripts.emplace_back(leading);
  }
  for (const std::string& key : seen) {  // std::set iterates in byte order
    if (is_script(key) && std::find(scripts.begin(), scripts.end(), key) == scripts.end()) {
      scripts.push_back(key);
    }
  }
  for (const std::string& key : scripts) {
    const std::vector<std::uint8_t>& bytes = file_of(key).bytes;
    table.global_hashes.push_back(GeneratedPolicyHash{
        PolicyHashKind::script, script_policy_hash(std::string_view(
                                    reinterpret_cast<const char*>(bytes.data()), bytes.size()))});
  }

  for (const std::string& key : order) {
    if (is_html(key)) table.page_hashes.emplace_back(key, std::vector<GeneratedPolicyHash>{});
  }
  return table;
}

std::string asset_table_source(const GeneratedAssetTable& table, std::string_view name_space,
                               std::string_view function_name, std::string_view header_include) {
  std::ostringstream out;
  out << "// Generated at build time from the wrapper page's files; do not edit.\n"
      << "#include \"" << header_include << "\"\n\n"
      << "#include <cstdint>\n\n"
      << "namespace " << name_space << " {\n"
      << "namespace {\n\n"
      << "using ::tessora::PageAsset;\nusing ::tessora::PageAssetIndexEntry;\n"
      << "using ::tessora::PagePolicyHashes;\nusing ::tessora::PolicyHash;\n"
      << "using ::tessora::PolicyHashKind;\n\n";

  for (std::size_t i = 0; i < table.assets.size(); ++i) {
    const GeneratedAsset& asset = table.assets[i];
    out << "// " << cpp_literal(asset.key) << "\n"
        << "constexpr std::uint8_t kStream" << i << "[] = {";
    for (std::size_t b = 0; b < asset.stream.size(); ++b) {
      out << (b % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(asset.stream[b]) << ",";
    }
    out << "\n};\n\n";
  }

  if (!table.assets.empty()) {
    out << "constexpr PageAsset kAssets[] = {\n";
    for (std::size_t i = 0; i < table.assets.size(); ++i) {
      out << "    {" << cpp_literal(table.assets[i].key) << ", kStream" << i << "},\n";
    }
    out << "};\n\n";

    std::vector<std::size_t> by_key(table.assets.size());
    for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
    std::sort(by_key.begin(), by_key.end(), [&table](std::size_t a, std::size_t b) {
      return table.assets[a].key < table.assets[b].key;
    });
    out << "// Sorted by key for the exact-match lookup.\n"
        << "constexpr PageAssetIndexEntry kIndex[] = {\n";
    for (std::size_t i : by_key) {
      out << "    {" << cpp_literal(table.assets[i].key) << ", " << i << "},\n";
    }
    out << "};\n\n";
  }

  write_hash_array(out, "kGlobalHashes", table.global_hashes);
  for (std::size_t i = 0; i < table.page_hashes.size(); ++i) {
    write_hash_array(out, "kPageHashes" + std::to_string(i), table.page_hashes[i].second);
  }
  if (!table.page_hashes.empty()) {
    out << "\nconstexpr PagePolicyHashes kPerPage[] = {\n";
    for (std::size_t i = 0; i < table.page_hashes.size(); ++i) {
      const auto& [key, hashes] = table.page_hashes[i];
      out << "    {" << cpp_literal(key) << ", "
          << span_of("kPageHashes" + std::to_string(i), hashes.empty()) << "},\n";
    }
    out << "};\n";
  }

  out << "\n}  // namespace\n\n"
      << "::tessora::PageAssetTable " << function_name << "() {\n"
      << "  return ::tessora::PageAssetTable{" << span_of("kAssets", table.assets.empty()) << ", "
      << span_of("kIndex", table.assets.empty()) << ", "
      << span_of("kGlobalHashes", table.global_hashes.empty()) << ", "
      << span_of("kPerPage", table.page_hashes.empty()) << "};\n"
      << "}\n\n"
      << "}  // namespace " << name_space << "\n";
  return out.str();
}

std::string asset_table_header(std::string_view name_space, std::string_view function_name) {
  std::ostringstream out;
  out << "// Generated at build time; do not edit.\n"
      << "#pragma once\n\n"
      << "#include \"assets/page_asset_table.hpp\"\n\n"
      << "namespace " << name_space << " {\n\n"
      << "// The wrapper page's files, compressed, with the script hashes of its policy.\n"
      << "::tessora::PageAssetTable " << function_name << "();\n\n"
      << "}  // namespace " << name_space << "\n";
  return out.str();
}

}  // namespace tessora::tools
