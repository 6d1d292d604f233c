/*
 * Parses, resolves and inspects URLs with libcurl's URL API, returning libcurl's error wording on
 * failure. Each call makes its own handle after global init, and strings that libcurl allocates
 * are held in CurlString, so they are freed on every return path. Parsing accepts schemes libcurl
 * does not speak, so deciding whether a URL is http or https is left to url_scheme.
 */
#include "http/url_text.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "http/curl_handles.hpp"

namespace tessora::http {
namespace {

constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

// The parser reads C strings: a NUL inside a text would silently cut it short, and the URL before
// it would be taken for the whole one.
bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// The string is adopted before rc is checked, so it is freed even when the get fails.
Result<std::string, std::string> url_text(const CurlUrl& url) {
  char* raw = nullptr;
  const CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &raw, 0);
  CurlString owned(raw);
  if (rc != CURLUE_OK) return Err{std::string(curl_url_strerror(rc))};
  return std::string(owned.get());
}

}  // namespace

// The result is libcurl's normalized text, not the input. The NUL check must come before the copy,
// because c_str() would end at the NUL.
Result<std::string, std::string> parse_absolute_url(std::string_view text) {
  ensure_curl_global_init();
  CurlUrl url(curl_url());
  if (!url) return Err{std::string("out of memory")};
  if (has_nul(text)) return Err{std::string("Bad URL")};
  const std::string input(text);
  const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), kParseFlags);
  if (rc != CURLUE_OK) return Err{std::string(curl_url_strerror(rc))};
  return url_text(url);
}

Result<std::string, std::string> resolve_url(std::string_view base, std::string_view reference) {
  ensure_curl_global_init();
  CurlUrl url(curl_url());
  if (!url) return Err{std::string("out of memory")};
  if (has_nul(base) || has_nul(reference)) return Err{std::string("Bad URL")};
  const std::string base_text(base);
  const std::string reference_text(reference);
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), kParseFlags);
  if (rc != CURLUE_OK) return Err{std::string(curl_url_strerror(rc))};
  rc = curl_url_set(url.get(), CURLUPART_URL, reference_text.c_str(), kParseFlags);
  if (rc != CURLUE_OK) return Err{std::string(curl_url_strerror(rc))};
  return url_text(url);
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && !(other && !scheme.empty())) return {};
    scheme.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme;
}

// The check ignores case, since url_scheme lowercases.
bool is_http_scheme(std::string_view url) {
  const std::string scheme = url_scheme(url);
  return scheme == "http" || scheme == "https";
}

// An empty result means the URL needs no gated lookup or could not be parsed. Lowercasing lets
// "Example.COM" and "example.com" share one place in the lookup gate.
std::string host_to_look_up(std::string_view url) {
  ensure_curl_global_init();
  CurlUrl parsed(curl_url());
  if (!parsed) return {};
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), kParseFlags) != CURLUE_OK) return {};
  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return {};
  const CurlString owned(raw);
  std::string host(owned.get());
  if (host.empty() || host.front() == '[') return {};  // an IPv6 address
  in_addr address{};
  // inet_pton with AF_INET accepts only the four-part dotted-decimal form, so any other host text
  // goes on to be looked up.
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return {};
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host;
}

}  // namespace tessora::http
