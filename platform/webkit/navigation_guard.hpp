// Keeps one webview's top-level documents on the hosts its navigation filter allows.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_handle.hpp"
#include "base/result.hpp"
#include "webkit/navigation_hosts.hpp"
#include "webkit/shell_context.hpp"
#include "webkit/top_level_rules.hpp"
#include "webkit/window_spec.hpp"

namespace tessora {

// Refuses second windows, keeps the current document when a navigation fails before it commits,
// and, with a filter, stops refused top-level loads: first in the network layer (content rules),
// then at the navigation decision, when the load starts, after each redirect and at the response.
// Lives on the main thread, no longer than the window that made it.
class NavigationGuard {
 public:
  NavigationGuard(WebKitWebView* view, NavigationFilter filter);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Hands the allowed hosts to the network layer, compiled into (or read back from)
  // `cache_folder`, or for this run alone where that folder cannot take them. Until they are in,
  // every http and https navigation decision waits, so that no top-level request is ever sent
  // without them; where they cannot be put in place at all, the decisions refuse in their stead.
  // The waiting decisions go on only when `when_in` runs the step it is handed (an empty one runs
  // it at once).
  void install_rules(const NavigationHosts& hosts, const std::string& cache_folder,
                     RulesInStep when_in = {});

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void start_installing(CachedRules cached);
  void rules_settled(Result<InstalledRules> installed);
  void web_process_ended(WebKitWebProcessTerminationReason reason);
  // A navigation that need not wait (any more): let go for the content rules, or, without them,
  // decided by the filter.
  void decide_without_waiting(WebKitPolicyDecision* decision);
  bool allows_top_level(const char* uri);

  glib::Object<WebKitWebView> view_;
  NavigationFilter filter_;
  // The filter's answers for the targets of the current top-level load.
  std::map<std::string, bool> decisions_;
  std::optional<std::string> last_redirect_target_;
  glib::Object<GCancellable> cancellable_;
  bool waiting_for_rules_ = false;
  // No content rules could be put in place: http and https navigations that the filter refuses are
  // then refused at their decision, before anything is sent, sub-frames' included since a
  // decision does not tell them apart.
  bool without_rules_ = false;
  std::vector<glib::Object<WebKitPolicyDecision>> held_navigations_;
  // The folder the webview read the rules from, when not the cache, while they are in use.
  std::unique_ptr<RunRulesFolder> run_rules_folder_;
  NavigationHosts hosts_;
  std::string cache_folder_;
  RulesInStep when_rules_in_;
  // The name of the rules in place when they were read back from the cache rather than compiled
  // in this run.
  std::optional<std::string> cached_rules_in_place_;
};

}  // namespace tessora
