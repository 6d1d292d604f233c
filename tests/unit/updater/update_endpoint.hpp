// The release endpoint as the updater and command tests configure it: a loopback server of the
// test, trusted through the test certificate authority.
#pragma once

#include <string>

#include "loopback_server.hpp"
#include "trust_test_ca.hpp"
#include "updater/update_client.hpp"

namespace tessora::testing {

inline constexpr const char* kEndpointTemplate =
    "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}";
// The template filled in for the running build of the fake application.
inline constexpr const char* kUpdatePath = "/api/desktop/update/windows/x86_64/0.4.28";

inline std::string update_endpoint(const LoopbackServer& server) {
  return server.origin() + kEndpointTemplate;
}

// Lets the updater's requests reach a loopback server over TLS.
inline void trust_loopback_servers(UpdaterSettings& settings) {
  settings.client_hook = trust_test_ca();
}

}  // namespace tessora::testing
