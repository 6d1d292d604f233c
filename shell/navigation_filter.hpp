// Keeps the main window on the remote application, its sign-in and payment services, the wrapper
// page and local development servers.
#pragma once

#include "url/parsed_url.hpp"
#include "webkit/navigation_hosts.hpp"
#include "webkit/stderr_writer.hpp"

namespace tessora {

// The hosts the filter lets through over http and https. The window also hands them to the
// webview's network layer, so that a refused top-level request never leaves.
NavigationHosts navigation_allow_list();

bool is_allowed_navigation(const url::ParsedUrl& target);

// The window's navigation filter: a refused target leaves one "[nav-policy] Blocked: …" line.
bool filter_navigation(const url::ParsedUrl& target);
bool filter_navigation_with(const url::ParsedUrl& target, const StderrWriter& write);

}  // namespace tessora
