// The web context of the shell's windows, with the website data that a browser keeps across runs.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/gobject_handle.hpp"

namespace tessora {

// Cookies with an expiry, local storage and the other website data live in the account's data
// folder of the program (identifier), its caches in the account's cache folder; session cookies
// end with the run. WebKit's own default would be one folder that every WebKitGTK program of the
// account shares.
glib::Object<WebKitWebContext> make_web_context(const std::string& identifier);

}  // namespace tessora
