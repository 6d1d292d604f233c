// Puts a window's allowed top-level hosts into the webview's network layer as content rules, so
// that a refused top-level request is never sent.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/result.hpp"
#include "webkit/navigation_hosts.hpp"

namespace tessora {

// The error code of a load that content rules refused (in WebKit's policy error domain).
inline constexpr int kBlockedByContentRules = 104;

// Adds the rules of `hosts` to `content`, compiled into `storage_folder` (or loaded from there when
// an earlier start compiled the same rules); `done` runs on the main thread once they are in place,
// or with the reason they are not. Nothing runs after `cancellable` is cancelled.
void install_top_level_rules(WebKitUserContentManager* content, const NavigationHosts& hosts,
                             const std::string& storage_folder, GCancellable* cancellable,
                             std::function<void(Result<void>)> done);

// The webview feature that connects to a link's host as soon as the link is clicked, before the
// navigation is decided; switched off so that a refused host is not contacted at all.
void stop_link_preconnect(WebKitWebView* view);

}  // namespace tessora
