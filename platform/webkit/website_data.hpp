// The web context of the shell's windows, with the website data that a browser keeps across runs.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/gobject_handle.hpp"

namespace tessora {

// Cookies with an expiry, local storage and the other website data live in the folders `name` of
// the account's data and cache folders; session cookies end with the run. WebKit's default keeps
// no cookie past it.
glib::Object<WebKitWebContext> make_web_context(const std::string& name);

}  // namespace tessora
