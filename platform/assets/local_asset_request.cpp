/*
 * Maps a request URL to an embedded asset and builds the response. The URL is cut to a
 * percent-decoded path and expanded into a fixed list of candidate keys, and the first key the
 * table can decode answers. HTML pages are read as text so that nonce markers can be replaced and
 * a Content-Security-Policy header composed from the same nonces, while other assets are sent as
 * stored bytes. Every response gets an Access-Control-Allow-Origin header naming the window
 * origin.
 */
#include "assets/local_asset_request.hpp"

#include <array>
#include <random>

#include "assets/utf8_lossy.hpp"

namespace tessora {
namespace {

// Returns -1 for anything that is not a hex digit, which makes percent_decode keep the '%'
// literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' not followed by two hex digits is copied as it is; decoded bytes may form invalid
    // UTF-8, which utf8_lossy replaces.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

// "/" in front, the non-empty segments joined by "/".
std::string normalise_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      key += '/';
      key.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string replace_markers(std::string text, std::string_view marker,
                            std::vector<std::string>& nonces, const NonceSource& nonce_source) {
  std::size_t at = 0;
  // Each marker gets its own fresh nonce, recorded in order; the search resumes after the inserted
  // digits, so a nonce is never scanned again.
  while ((at = text.find(marker, at)) != std::string::npos) {
    std::string nonce = std::to_string(nonce_source());
    text.replace(at, marker.size(), nonce);
    at += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  return text;
}

}  // namespace

// Draws from std::random_device on each call, uniform over the whole 64-bit range.
std::uint64_t random_nonce() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> any;
  return any(device);
}

std::string local_asset_path(std::string_view request_url) {
  // Query and fragment are cut first, so a "://" inside them is not taken for a scheme;
  // "/docs/guide/?tab=2#top" gives "/docs/guide".
  std::string_view rest = request_url.substr(0, request_url.find_first_of("?#"));
  if (const std::size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    // A scheme with no '/' after the host leaves an empty path, which the candidate list turns
    // into the index page.
    const std::size_t path_start = rest.find('/', scheme_end + 3);
    rest = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return percent_decode(rest);
}

std::vector<std::string> local_asset_candidates(std::string_view request_url) {
  std::string path = local_asset_path(request_url);
  // An empty path becomes "index.html", so "/index.html" is both the first and the last candidate;
  // "/docs" gives "/docs", "/docs.html", "/docs/index.html", "/index.html".
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  return {normalise_key(path), normalise_key(path + ".html"), normalise_key(path + "/index.html"),
          normalise_key("index.html")};
}

std::string local_asset_content_type(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr std::array<Type, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // The extension comes from the last segment only and is lowercased, so "/v1.2/app" has none and
  // gets application/octet-stream, while "/A.JS" is served as JavaScript.
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(name.substr(dot));
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Type& type : kTypes) {
      if (type.extension == extension) return std::string(type.content_type);
    }
  }
  return "application/octet-stream";
}

Result<LocalAssetResponse, std::string> serve_local_asset_request(const PageAssetTable& table,
                                                                  std::string_view request_url,
                                                                  std::string_view window_origin,
                                                                  const LocalAssetServing& serving,
                                                                  const NonceSource& nonce_source) {
  for (std::string& key : local_asset_candidates(request_url)) {
    // find_asset gives nothing both for a missing key and for one whose stored bytes fail to
    // decode; either way the next candidate is tried.
    std::optional<std::vector<std::uint8_t>> bytes = table.find_asset(key);
    if (!bytes) continue;  // the next candidate is tried

    LocalAssetResponse response;
    response.content_type = local_asset_content_type(key);
    // HTML is turned into text with invalid UTF-8 replaced, so the body sent can differ from the
    // stored bytes.
    if (ends_with(key, ".html")) {
      std::string text =
          utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      // Markers are replaced only when a policy is configured and the directive may be changed,
      // otherwise they stay in the page as written; the same nonces feed the header, so page and
      // policy agree.
      if (serving.content_security_policy) {
        PageNonces nonces;
        if (may_modify_directive(serving.may_modify_csp, "script-src")) {
          text = replace_markers(std::move(text), kScriptNonceMarker, nonces.script, nonce_source);
        }
        if (may_modify_directive(serving.may_modify_csp, "style-src")) {
          text = replace_markers(std::move(text), kStyleNonceMarker, nonces.style, nonce_source);
        }
        response.headers.emplace_back(
            "Content-Security-Policy",
            compose_asset_csp(*serving.content_security_policy, serving.may_modify_csp,
                              table.policy_hashes_for(key), nonces));
      }
      response.body.assign(text.begin(), text.end());
    } else {
      response.body = std::move(*bytes);
    }
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
    response.key = std::move(key);
    return response;
  }
  // The error names the decoded path, not the candidate keys that were tried.
  return Err{"asset not found: " + local_asset_path(request_url)};
}

}  // namespace tessora
