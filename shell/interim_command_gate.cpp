/*
 * Decides whether a command call may run. The key must be one of the fixed list, the window label
 * must be "main", and the page URL must be one of the admitted origins. The webview label plays no
 * part. Any other call gets an error that names the command.
 */
#include "interim_command_gate.hpp"

#include <array>
#include <string>

#include "tessora/deployment.hpp"
#include "url/parsed_url.hpp"

namespace tessora {

namespace {

constexpr std::array<std::string_view, 30> kGrantedKeys{
    "check_for_update", "install_update_and_restart", "app/bundle_type", "app/identifier",
    "app/name", "app/shell_version", "app/supports_multiple_windows", "app/version",
    "event/emit", "event/emit_to", "event/listen", "event/unlisten", "process/exit",
    "process/restart", "shell/open", "store/clear", "store/delete", "store/entries", "store/get",
    "store/has", "store/keys", "store/length", "store/load", "store/reload", "store/reset",
    "store/save", "store/set", "store/values", "window/is_maximized", "window/title"};

// A URL that does not parse, or that has no host, is refused. The two https hosts pass only when
// the URL carries no port, and http on localhost passes only with port 3000, 3001 or 3002.
bool admitted_origin(std::string_view page_url) {
  auto page = url::parse_url(page_url);
  if (!page || !page->host) return false;
  const std::string& scheme = page->scheme;
  const std::string& host = *page->host;
  if (scheme == deployment::kLocalScheme && host == deployment::kLocalHost) return true;
  if (scheme == "https" && !page->port &&
      (host == deployment::kProductionHost || host == deployment::kLegacyHost)) {
    return true;
  }
  return scheme == "http" && host == "localhost" && page->port &&
         (*page->port == 3000 || *page->port == 3001 || *page->port == 3002);
}

}  // namespace

Result<void> interim_command_gate(std::string_view command_key, std::string_view window_label,
                                  std::string_view /*webview_label*/, std::string_view page_url) {
  bool granted = false;
  for (std::string_view key : kGrantedKeys) granted = granted || key == command_key;
  if (granted && window_label == "main" && admitted_origin(page_url)) return {};
  return Err{"Command " + std::string(command_key) + " not allowed by ACL"};
}

}  // namespace tessora
