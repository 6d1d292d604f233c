// Puts a window's allowed top-level hosts into the webview's network layer as content rules, so
// that a refused top-level request is never sent.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "webkit/navigation_hosts.hpp"

namespace tessora {

// The error code of a load that content rules refused (in WebKit's policy error domain).
inline constexpr int kBlockedByContentRules = 104;

// A private folder of one run that holds its rules (compiled for it alone, or copied from the
// cache as checked); removed with this object.
class RunRulesFolder {
 public:
  explicit RunRulesFolder(std::string path) : path_(std::move(path)) {}
  ~RunRulesFolder();
  RunRulesFolder(const RunRulesFolder&) = delete;
  RunRulesFolder& operator=(const RunRulesFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// How the rules came to be in place.
struct InstalledRules {
  // The rule list's name in the webview.
  std::string identifier;
  // Read back from the cache folder (as checked there) rather than compiled in this run.
  bool from_cache = false;
  // The cached compiled file did not check out and the rules were compiled again.
  bool compiled_again = false;
  // Why the cache folder could not take the rules, when they were compiled for this run alone
  // into `run_folder`.
  std::optional<std::string> not_cached;
  // The folder the webview read the rules from, when not the cache (kept for as long as the rules
  // are used).
  std::unique_ptr<RunRulesFolder> run_folder;
};

// What to make of rules compiled into the cache folder by an earlier start.
enum class CachedRules {
  used_when_they_check_out,
  // Dropped unread (a web process died with them), and compiled afresh.
  dropped,
};

// Adds the rules of `hosts` to `content`: read from `storage_folder` when an earlier start compiled
// the same rules there and the file checks out (the webview reads a copy of the checked bytes in
// a private folder of this run), otherwise compiled into it, and, where it cannot take them,
// compiled into a private folder of this run. Private folders are made in the session's runtime
// folder or the temporary folder. `done` runs on the main thread once the rules are in place, or
// with the reasons they are not. Nothing runs after `cancellable` is cancelled.
void install_top_level_rules(WebKitUserContentManager* content, const NavigationHosts& hosts,
                             const std::string& storage_folder, CachedRules cached,
                             GCancellable* cancellable,
                             std::function<void(Result<InstalledRules>)> done);

// The webview feature that connects to a link's host as soon as the link is clicked, before the
// navigation is decided; switched off so that a refused host is not contacted at all.
void stop_link_preconnect(WebKitWebView* view);

}  // namespace tessora
