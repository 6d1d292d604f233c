// How the shell answers a window's request to its local origin from the embedded page assets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/content_security_policy.hpp"
#include "assets/page_asset_table.hpp"
#include "base/result.hpp"

namespace tessora {

// What the configuration says about serving pages.
struct LocalAssetServing {
  std::optional<std::string> content_security_policy;
  CspDirectiveFilter may_modify_csp;  // the configuration's asset-policy switch
};

struct LocalAssetResponse {
  std::string key;  // the asset that answered
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A fresh random 64-bit number for each nonce.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t random_nonce();

// The path part of a request URL: cut at the first "?" or "#", with the scheme and host taken
// off when the URL carries them, one trailing "/" removed and percent-decoded (invalid UTF-8
// replaced).
std::string local_asset_path(std::string_view request_url);

// The keys to try for a request, in order: the path itself, path + ".html",
// path + "/index.html", "/index.html". An empty path asks for "/index.html" first.
std::vector<std::string> local_asset_candidates(std::string_view request_url);

// Content type by the key's extension; text types carry "charset=utf-8".
std::string local_asset_content_type(std::string_view key);

// The answer to one request, or "asset not found: <path>" when no candidate exists.
Result<LocalAssetResponse, std::string> serve_local_asset_request(
    const PageAssetTable& table, std::string_view request_url, std::string_view window_origin,
    const LocalAssetServing& serving, const NonceSource& nonce_source = random_nonce);

}  // namespace tessora
