// The shell's own origin (tessora://tessora.localhost): the embedded page assets and the page-API
// modules under the reserved prefix.
#pragma once

#include <webkit2/webkit2.h>

#include "webkit/shell_context.hpp"

namespace tessora {

inline constexpr std::string_view kPageApiPrefix = "/__tessora/api/";

// Registers the scheme on the context, secure and CORS-enabled. The handler must outlive it.
void register_local_scheme(WebKitWebContext* context, const LocalRequestHandler* handler);

// The answer for one request URL of the local origin (also used by tests).
LocalResponse answer_local_request(const LocalRequestHandler& handler, const LocalRequest& request);

}  // namespace tessora
