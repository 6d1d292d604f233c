#include "webkit/navigation_guard.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "base/no_unwind.hpp"
#include "url/parsed_url.hpp"
#include "webkit/stderr_writer.hpp"
#include "webkit/top_level_rules.hpp"

namespace tessora {

NavigationGuard::NavigationGuard(WebKitWebView* view, NavigationFilter filter)
    : view_(glib::ref(view)), filter_(filter) {
  stop_link_preconnect(view);
  // Nothing the handlers throw may unwind into WebKit. A decision that failed is refused: the
  // filter could not say the navigation is allowed.
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                     bool decided = false;
                     gboolean handled = answer_without_unwinding("nav-policy", FALSE, [&] {
                       const gboolean answer = on_decide_policy(v, decision, type, self);
                       decided = true;
                       return answer;
                     });
                     if (decided) return handled;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gchar* uri,
                                  GError* error, gpointer self) -> gboolean {
                     return answer_without_unwinding("nav-policy", FALSE, [&] {
                       return on_load_failed(v, event, uri, error, self);
                     });
                   }),
                   this);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                     run_without_unwinding("nav-policy", [&] { on_load_changed(v, event, self); });
                   }),
                   this);
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        run_without_unwinding(
            "nav-policy", [&] { static_cast<NavigationGuard*>(self)->web_process_ended(reason); });
      }),
      this);
}

NavigationGuard::~NavigationGuard() {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  for (auto& decision : held_navigations_) webkit_policy_decision_ignore(decision.get());
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void NavigationGuard::install_rules(const NavigationHosts& hosts, const std::string& cache_folder,
                                    RulesInStep when_in) {
  if (filter_ == nullptr) return;
  hosts_ = hosts;
  cache_folder_ = cache_folder;
  when_rules_in_ = std::move(when_in);
  start_installing(CachedRules::used_when_they_check_out);
}

void NavigationGuard::start_installing(CachedRules cached) {
  waiting_for_rules_ = true;
  cancellable_ = glib::adopt(g_cancellable_new());
  install_top_level_rules(
      webkit_web_view_get_user_content_manager(view_.get()), hosts_, cache_folder_, cached,
      cancellable_.get(),
      [this, cancellable = std::make_shared<glib::Object<GCancellable>>(
                 glib::ref(cancellable_.get()))](Result<InstalledRules> installed) {
        if (!when_rules_in_) {
          rules_settled(std::move(installed));
          return;
        }
        // The step may run after this guard is gone (its cancellable is cancelled then), or more
        // than once: the outcome is handed over at most once.
        auto outcome =
            std::make_shared<std::optional<Result<InstalledRules>>>(std::move(installed));
        when_rules_in_([this, cancellable, outcome] {
          run_without_unwinding("nav-policy", [&] {
            if (g_cancellable_is_cancelled(cancellable->get()) || !outcome->has_value()) return;
            Result<InstalledRules> settled = std::move(**outcome);
            outcome->reset();
            rules_settled(std::move(settled));
          });
        });
      });
}

void NavigationGuard::web_process_ended(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !cached_rules_in_place_) return;
  // Rules that checked out against their digest may still have been damaged before it was taken
  // (or swapped while it was): a web process that dies with them in place may have died of them,
  // and would again at every reload and every start. They go, and the rules are compiled afresh;
  // the window's reload waits for them like any navigation. Rules compiled in this run are
  // trusted, whatever ends a web process afterwards.
  write_stderr(
      "[nav-policy] the web process ended with cached content rules in place; they are dropped "
      "and compiled again\n");
  webkit_user_content_manager_remove_filter_by_id(
      webkit_web_view_get_user_content_manager(view_.get()), cached_rules_in_place_->c_str());
  cached_rules_in_place_.reset();
  run_rules_folder_.reset();
  start_installing(CachedRules::dropped);
}

void NavigationGuard::rules_settled(Result<InstalledRules> installed) {
  if (!installed) {
    write_stderr("[nav-policy] content rules not installed: " + installed.error() + "\n");
    without_rules_ = true;
  } else {
    InstalledRules rules = std::move(installed).value();
    if (rules.compiled_again) {
      write_stderr("[nav-policy] cached content rules did not check out and were compiled again\n");
    }
    if (rules.not_cached) {
      write_stderr("[nav-policy] content rules not cached (" + *rules.not_cached +
                   "); compiled for this run alone\n");
    }
    run_rules_folder_ = std::move(rules.run_folder);
    if (rules.from_cache) cached_rules_in_place_ = std::move(rules.identifier);
  }
  waiting_for_rules_ = false;
  // Decided now as they would have been when asked; the rules, once in, apply to them.
  for (auto& decision : std::exchange(held_navigations_, {}))
    decide_without_waiting(decision.get());
}

void NavigationGuard::decide_without_waiting(WebKitPolicyDecision* decision) {
  if (!without_rules_) {
    webkit_policy_decision_use(decision);
    return;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (allows_top_level(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window ever opens; links meant for one go to the system browser through the
    // shell plugin's page script instead.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // A redirect that the content rules refuse fails under the address it came from; its own
    // target is only known here.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webkit_navigation_action_is_redirect(action) && target != nullptr)
      guard->last_redirect_target_ = target;
    // Sub-frames wait too (the decision does not tell them apart), only while the rules load.
    if (target == nullptr || !governed_by_top_level_rules(target)) return FALSE;
    if (guard->waiting_for_rules_) {
      guard->held_navigations_.push_back(glib::ref(decision));
      return TRUE;
    }
    if (!guard->without_rules_) return FALSE;
    guard->decide_without_waiting(decision);
    return TRUE;
  }
  // The top-level document's response is checked too: a refused load that got past the content
  // rules and the stop never commits.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || guard->filter_ == nullptr) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  if (guard->allows_top_level(webkit_uri_request_get_uri(request))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean NavigationGuard::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent event, gchar* uri,
                                         GError* error, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  const bool before_commit = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  if (before_commit && guard->filter_ != nullptr) {
    // A target refused before anyone asked (by the content rules, or an unknown host) is still
    // refused, once. A redirect fails under the address it came from: its target is the refused
    // one.
    const bool blocked = g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentRules);
    if (guard->allows_top_level(uri) && blocked && guard->last_redirect_target_) {
      (void)guard->allows_top_level(guard->last_redirect_target_->c_str());
    }
  }
  // A navigation that fails before it commits keeps the current document: the wrapper page's
  // own timers then show its error screen, instead of the webview's built-in error page.
  return before_commit ? TRUE : FALSE;
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* guard = static_cast<NavigationGuard*>(self);
  // WebKitGTK's navigation decision does not tell the top-level document from sub-frames, but
  // this signal is the top-level document's alone: its target is checked as soon as its load
  // starts and after each redirect, and a refused load is stopped before it commits.
  if ((event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) ||
      guard->filter_ == nullptr) {
    return;
  }
  if (event == WEBKIT_LOAD_STARTED) {
    guard->decisions_.clear();
    guard->last_redirect_target_.reset();
  }
  if (!guard->allows_top_level(webkit_web_view_get_uri(view))) webkit_web_view_stop_loading(view);
}

bool NavigationGuard::allows_top_level(const char* uri) {
  // One decision (and at most one refusal line) per target of a load, however often it is asked.
  std::string text = uri != nullptr ? uri : "";
  if (auto known = decisions_.find(text); known != decisions_.end()) return known->second;
  auto target = url::parse_url(text);
  const bool allowed = !target || filter_(*target);
  decisions_.emplace(std::move(text), allowed);
  return allowed;
}

}  // namespace tessora
