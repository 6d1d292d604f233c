#include "webkit/shell_window.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "tessora/deployment.hpp"
#include "webkit/acceleration_policy.hpp"
#include "webkit/bridge_protocol.hpp"
#include "webkit/gtk_menu_bar.hpp"
#include "webkit/gtk_page_menu.hpp"
#include "webkit/gtk_shell.hpp"
#include "webkit/main_thread.hpp"
#include "webkit/stderr_writer.hpp"
#include "webkit/top_level_rules.hpp"
#include "webkit/webview_background.hpp"
#include "webkit/window_theme.hpp"

namespace tessora {

namespace {

// How long a window waits at most for its first page before it shows.
constexpr guint kShowWindowAtLatestMs = 2000;

// A reference released on the main thread, whichever thread drops the last copy.
template <class T>
std::shared_ptr<T> main_thread_ref(T* object) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [](T* o) {
    post_to_main([o] { g_object_unref(o); });
  });
}

// GTK's settings are the whole program's; the window that asks for a theme sets them before its
// first frame, menu bar included. The page's colour scheme follows the same settings.
void apply_theme(WindowTheme theme, const std::optional<std::string>& system_variable) {
  auto choice = gtk_theme_for(theme, system_variable);
  if (!choice) return;
  GtkSettings* settings = gtk_settings_get_default();
  gchar* current_name = nullptr;
  gboolean current_dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &current_name, "gtk-application-prefer-dark-theme", &current_dark,
               nullptr);
  const glib::CharPtr current(current_name);
  // Setting the theme GTK already has makes it load that theme again: tens of milliseconds of the
  // start, on the main thread.
  if (current && choice->theme_name == current.get() && (current_dark != FALSE) == choice->prefer_dark) return;
  g_object_set(settings, "gtk-theme-name", choice->theme_name.c_str(), "gtk-application-prefer-dark-theme",
               choice->prefer_dark ? TRUE : FALSE, nullptr);
}

void send_reply(WebKitUserMessage* message, const CommandResult& result) {
  const bool ok = result.ok();
  const std::string& text = ok ? result.value() : result.error();
  GVariant* items[] = {g_variant_new_boolean(ok ? TRUE : FALSE), g_variant_new_string(text.c_str())};
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(bridge::kCallMessage, g_variant_new_tuple(items, 2)));
}

// A text member of a call's parameters, valid as long as the parameters are.
const char* text_member(GVariant* parameters, gsize index) {
  GVariant* member = g_variant_get_child_value(parameters, index);
  const char* text = g_variant_get_string(member, nullptr);
  g_variant_unref(member);
  return text;
}

// Most calls carry no arguments; their text need not go through the JSON parser.
bool is_empty_object_text(std::string_view text) {
  return text == "{}";
}

GdkRGBA gdk_color(const RgbColor& color) {
  return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
}

// The window's own background (behind the webview and any gap while it is laid out), for this
// window alone.
void paint_window_background(GtkWidget* window, const RgbColor& color) {
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", color.red, color.green,
                color.blue);
  glib::Object<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ShellWindow::ShellWindow(GtkShell& shell, const WindowSpec& description)
    : shell_(shell), label_(description.label()), filter_(description.navigation_filter()) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), description.title().c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), description.resizable() ? TRUE : FALSE);
  gtk_window_set_decorated(GTK_WINDOW(window_), description.decorated() ? TRUE : FALSE);
  if (description.centered()) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (const auto& icon = shell.context().window_icon;
      icon && icon->width > 0 && icon->height > 0 &&
      icon->rgba.size() == std::size_t{icon->width} * icon->height * 4) {
    // The pixbuf borrows the context's pixels, which live as long as the shell.
    glib::Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const PageScript& script : description.page_scripts()) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                               : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                       "user-content-manager", content, nullptr));
  g_object_unref(content);
  choose_hardware_acceleration(webkit_web_view_get_settings(view_));
  if (!description.background_throttling()) stop_background_throttling(webkit_web_view_get_settings(view_));
  stop_link_preconnect(view_);
  if (const auto& color = description.background_color()) {
    paint_window_background(window_, *color);
    const GdkRGBA rgba = gdk_color(*color);
    webkit_web_view_set_background_color(view_, &rgba);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  // A web process that dies before the first page commits leaves nothing to wait for.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<ShellWindow*>(self)->show_window();
                   }),
                   this);

  // The web process starts with the first load: it boots while the window below is built and
  // themed.
  load_first_page(description);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  if (const auto& min = description.min_content_size()) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<gint>(min->width),
                                static_cast<gint>(min->height));
  }
  show_menu(shell.current_menu());
  if (const auto& size = description.content_size()) {
    gint menu_height = 0;
    if (menu_bar_ != nullptr) gtk_widget_get_preferred_height(menu_bar_, nullptr, &menu_height);
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(size->width),
                                static_cast<gint>(size->height) + menu_height);
  }
  apply_theme(description.theme(), shell.system_theme_variable());
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  if (description.maximized()) gtk_window_maximize(GTK_WINDOW(window_));
  // The window itself maps once its first page has something to paint (show_window): until then
  // the main thread stays free for the web process that is starting, and the first frame a person
  // sees is the page's background colour or the page.
  gtk_widget_show_all(box_);
  // A first load that neither commits nor fails (a web process that hangs, a machine under heavy
  // load) still leaves a person a window, in the loading screen's colour, after a while.
  struct ShowLater {
    ShellWindow* window;
    std::weak_ptr<bool> alive;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kShowWindowAtLatestMs,
      +[](gpointer data) -> gboolean {
        const auto* later = static_cast<ShowLater*>(data);
        if (const auto alive = later->alive.lock(); alive && *alive) later->window->show_window();
        return G_SOURCE_REMOVE;
      },
      new ShowLater{this, alive_}, +[](gpointer data) { delete static_cast<ShowLater*>(data); });
}

void ShellWindow::show_window() {
  if (shown_ || window_ == nullptr) return;
  shown_ = true;
  gtk_widget_show(window_);
  // Keys typed into the window go to the page, not to the menu bar.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void ShellWindow::load_first_page(const WindowSpec& description) {
  const std::string first = description.page().resolve(deployment::kLocalOrigin);
  if (filter_ != nullptr && description.navigation_hosts()) {
    // The network layer takes the allowed hosts while the first page (a local one) loads; until
    // they are in, every http and https navigation waits in on_decide_policy, so that no
    // top-level request of this window is ever sent without them.
    waiting_for_rules_ = true;
    cancellable_ = glib::adopt(g_cancellable_new());
    glib::CharPtr folder(g_build_filename(g_get_user_cache_dir(), shell_.context().identifier.c_str(),
                                          "content-rules", nullptr));
    install_top_level_rules(webkit_web_view_get_user_content_manager(view_), *description.navigation_hosts(),
                            folder.get(), cancellable_.get(),
                            [this](Result<void> installed) { content_rules_settled(installed); });
  }
  webkit_web_view_load_uri(view_, first.c_str());
}

void ShellWindow::content_rules_settled(const Result<void>& installed) {
  // Without the rules the filter still stops refused loads, only later.
  if (!installed) write_stderr("[nav-policy] content rules not installed: " + installed.error() + "\n");
  waiting_for_rules_ = false;
  // Decided now as they would have been when asked; the rules, once in, apply to them.
  for (auto& decision : std::exchange(held_navigations_, {})) webkit_policy_decision_use(decision.get());
}

ShellWindow::~ShellWindow() {
  *alive_ = false;
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  for (auto& decision : held_navigations_) webkit_policy_decision_ignore(decision.get());
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

void ShellWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  window->window_ = nullptr;
  window->shell_.window_destroyed(window);
}

void ShellWindow::show_menu(const std::shared_ptr<MenuModel>& menu) {
  app_menu_ = menu;
  draw_menu_bar();
}

void ShellWindow::draw_menu_bar() {
  if (menu_bar_ != nullptr) {
    gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
  }
  if (page_accelerators_ != nullptr) {
    gtk_window_remove_accel_group(GTK_WINDOW(window_), page_accelerators_);
    page_accelerators_ = nullptr;
  }
  if (page_menu_) {
    PageMenuActions actions;
    actions.on_item = [this](const std::shared_ptr<MenuNode>& item) { page_menu_item_picked(item); };
    actions.on_predefined = [this](PredefinedAction action) { run_predefined_action(action); };
    page_accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), page_accelerators_);
    g_object_unref(page_accelerators_);  // the window holds it
    menu_bar_ = build_page_menu_bar(*page_menu_, actions, page_accelerators_);
  } else if (app_menu_) {
    MenuActions actions;
    GtkShell* shell = &shell_;
    actions.on_item = [shell](const std::string& id) { shell->menu_selected(id); };
    actions.on_stock = [this](StockAction action) { run_stock_action(action); };
    menu_bar_ = build_menu_bar(*app_menu_, actions);
  } else {
    return;
  }
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
}

void ShellWindow::run_stock_action(StockAction action) {
  GtkWindow* window = gtk_window();
  switch (action) {
    case StockAction::CloseWindow: gtk_window_close(window); break;
    case StockAction::Quit: shell_.exit_program(0); break;
    case StockAction::Undo: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_UNDO); break;
    case StockAction::Redo: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_REDO); break;
    case StockAction::Cut: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_CUT); break;
    case StockAction::Copy: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY); break;
    case StockAction::Paste: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE); break;
    case StockAction::SelectAll: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StockAction::Minimize: gtk_window_iconify(window); break;
    case StockAction::Maximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      break;
    case StockAction::About:
      gtk_show_about_dialog(window, "program-name", shell_.product_name().c_str(), "version",
                            shell_.version().c_str(), nullptr);
      break;
    case StockAction::Separator: break;
  }
}

gboolean ShellWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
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
    if (webkit_navigation_action_is_redirect(action) && target != nullptr) window->last_redirect_target_ = target;
    // Sub-frames wait too (the decision does not tell them apart), only while the rules load.
    if (window->waiting_for_rules_ && target != nullptr && governed_by_top_level_rules(target)) {
      window->held_navigations_.push_back(glib::ref(decision));
      return TRUE;
    }
    return FALSE;
  }
  // The top-level document's response is checked too: a refused load that got past the content
  // rules and the stop never commits.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || window->filter_ == nullptr) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  if (window->allows_top_level(webkit_uri_request_get_uri(request))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean ShellWindow::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent event, gchar* uri,
                                     GError* error, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  window->show_window();
  bool before_commit = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  if (before_commit && window->filter_ != nullptr) {
    // A target refused before anyone asked (by the content rules, or an unknown host) is still
    // refused, once. A redirect fails under the address it came from: its target is the refused
    // one.
    const bool blocked = g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentRules);
    if (window->allows_top_level(uri) && blocked && window->last_redirect_target_) {
      (void)window->allows_top_level(window->last_redirect_target_->c_str());
    }
  }
  // A navigation that fails before it commits keeps the current document: the wrapper page's
  // own timers then show its error screen, instead of the webview's built-in error page.
  return before_commit ? TRUE : FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // A new top-level document replaces every document of the page, with their listeners.
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->release_page_objects();
    window->show_window();
  }
  // WebKitGTK's navigation decision does not tell the top-level document from sub-frames, but
  // this signal is the top-level document's alone: its target is checked as soon as its load
  // starts and after each redirect, and a refused load is stopped before it commits.
  if ((event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) || window->filter_ == nullptr) {
    return;
  }
  if (event == WEBKIT_LOAD_STARTED) {
    window->decisions_.clear();
    window->last_redirect_target_.reset();
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (!window->allows_top_level(uri)) webkit_web_view_stop_loading(view);
}

bool ShellWindow::allows_top_level(const char* uri) {
  // One decision (and at most one refusal line) per target of a load, however often it is asked.
  std::string text = uri != nullptr ? uri : "";
  if (auto known = decisions_.find(text); known != decisions_.end()) return known->second;
  auto target = url::parse_url(text);
  bool allowed = !target || filter_(*target);
  decisions_.emplace(std::move(text), allowed);
  return allowed;
}

gboolean ShellWindow::on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message,
                                      gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kCallMessage) != 0) return FALSE;
  static_cast<ShellWindow*>(self)->handle_call(message);
  return TRUE;
}

void ShellWindow::handle_call(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kCallFormat))) {
    send_reply(message, Err{std::string("malformed command call")});
    return;
  }
  // Members read one by one (cheaper than a format string); texts stay valid while the message
  // lives. The main-frame member is not needed here.
  const char* key = text_member(parameters, 0);
  const char* arguments_text = text_member(parameters, 1);
  GVariant* frame_member = g_variant_get_child_value(parameters, 2);
  const guint64 frame_id = g_variant_get_uint64(frame_member);
  g_variant_unref(frame_member);
  const char* page_url = text_member(parameters, 4);

  // Refusals and malformed calls are answered here and now: this is the main thread.
  const CommandGate& gate = shell_.context().gate;
  Result<void> admitted = gate ? gate(key, label_, label_, page_url)
                               : Result<void>(Err{"Command " + std::string(key) + " not allowed by ACL"});
  if (!admitted) {
    send_reply(message, Err{admitted.error()});
    return;
  }
  nlohmann::json arguments = is_empty_object_text(arguments_text)
                                 ? nlohmann::json::object()
                                 : nlohmann::json::parse(arguments_text, nullptr, false);
  if (arguments.is_discarded()) {
    send_reply(message, Err{std::string("the command arguments are not JSON")});
    return;
  }
  // A reply may come from a task on another thread; the message goes back to the main thread
  // for it, and is released there. A reply given on the main thread goes out at once.
  auto held = main_thread_ref(message);
  CommandReply reply([held](CommandResult result) {
    if (g_main_context_is_owner(g_main_context_default()) != FALSE) {
      send_reply(held.get(), result);
      return;
    }
    post_to_main([held, result = std::move(result)] { send_reply(held.get(), result); });
  });
  shell_.route_call(*this, key, std::move(arguments), frame_id, std::move(reply));
}

void ShellWindow::deliver_event(const std::string& event, const nlohmann::json& payload) {
  GVariantBuilder targets;
  g_variant_builder_init(&targets, G_VARIANT_TYPE("a(tt)"));
  bool any = false;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    g_variant_builder_add(&targets, "(tt)", static_cast<guint64>(id),
                          static_cast<guint64>(listener.frame_id));
    any = true;
  }
  if (!any) {
    g_variant_builder_clear(&targets);
    return;
  }
  std::string payload_text = payload.dump();
  GVariant* parameters =
      g_variant_new("(ssa(tt))", event.c_str(), payload_text.c_str(), &targets);
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(bridge::kEventMessage, parameters), nullptr, nullptr, nullptr);
}

}  // namespace tessora
