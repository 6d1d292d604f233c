// The client hook that makes a request trust the loopback servers' test certificate authority
// instead of the system's.
#pragma once

#include <curl/curl.h>

#include <functional>

#include "loopback_server.hpp"

namespace tessora::testing {

inline std::function<void(CURL*)> trust_test_ca() {
  return [file = LoopbackServer::test_ca_file()](CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file.c_str());
  };
}

}  // namespace tessora::testing
