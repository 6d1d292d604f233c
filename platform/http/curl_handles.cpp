/*
 * Runs libcurl's global set-up once across all threads, before handing out each easy handle.
 */
#include "http/curl_handles.hpp"

#include <mutex>

namespace tessora::http {

void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy make_curl_easy() {
  ensure_curl_global_init();
  return CurlEasy(curl_easy_init());
}

}  // namespace tessora::http
