#include "webkit/shell_window.hpp"

#include "tessora/deployment.hpp"
#include "webkit/acceleration_policy.hpp"
#include "webkit/bridge_protocol.hpp"
#include "webkit/gtk_menu_bar.hpp"
#include "webkit/gtk_shell.hpp"
#include "webkit/main_thread.hpp"

namespace tessora {

namespace {

// A reference released on the main thread, whichever thread drops the last copy.
template <class T>
std::shared_ptr<T> main_thread_ref(T* object) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [](T* o) {
    post_to_main([o] { g_object_unref(o); });
  });
}

void send_reply(const std::shared_ptr<WebKitUserMessage>& message, const CommandResult& result) {
  GVariant* parameters = result.ok()
                             ? g_variant_new(bridge::kReplyFormat, TRUE, result.value().c_str())
                             : g_variant_new(bridge::kReplyFormat, FALSE, result.error().c_str());
  webkit_user_message_send_reply(message.get(),
                                 webkit_user_message_new(bridge::kCallMessage, parameters));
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

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);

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
  if (description.theme() != WindowTheme::FollowSystem) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 description.theme() == WindowTheme::Dark ? TRUE : FALSE, nullptr);
  }

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  if (description.maximized()) gtk_window_maximize(GTK_WINDOW(window_));
  gtk_widget_show_all(window_);
  // Keys typed into the window go to the page, not to the menu bar.
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  const std::string first = description.page().resolve(deployment::kLocalOrigin);
  webkit_web_view_load_uri(view_, first.c_str());
}

ShellWindow::~ShellWindow() {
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
  if (menu_bar_ != nullptr) {
    gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
  }
  if (!menu) return;
  MenuActions actions;
  GtkShell* shell = &shell_;
  actions.on_item = [shell](const std::string& id) { shell->menu_selected(id); };
  actions.on_stock = [this](StockAction action) {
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
  };
  menu_bar_ = build_menu_bar(*menu, actions);
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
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
  // The top-level document's response is checked too: a refused load that the stop did not
  // overtake never commits.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || window->filter_ == nullptr) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  if (window->allows_top_level(webkit_uri_request_get_uri(request))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean ShellWindow::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent event, gchar* uri,
                                     GError* /*error*/, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  bool before_commit = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  // A refused target that failed before anyone asked (an unknown host) is still refused, once.
  if (before_commit && window->filter_ != nullptr) (void)window->allows_top_level(uri);
  // A navigation that fails before it commits keeps the current document: the wrapper page's
  // own timers then show its error screen, instead of the webview's built-in error page.
  return before_commit ? TRUE : FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // A new top-level document replaces every document of the page, with their listeners.
  if (event == WEBKIT_LOAD_COMMITTED) window->listeners_.clear();
  // WebKitGTK's navigation decision does not tell the top-level document from sub-frames, but
  // this signal is the top-level document's alone: its target is checked as soon as its load
  // starts and after each redirect, and a refused load is stopped before it commits.
  if ((event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) || window->filter_ == nullptr) {
    return;
  }
  if (event == WEBKIT_LOAD_STARTED) window->last_decision_.reset();
  const char* uri = webkit_web_view_get_uri(view);
  if (!window->allows_top_level(uri)) webkit_web_view_stop_loading(view);
}

bool ShellWindow::allows_top_level(const char* uri) {
  // One decision (and at most one refusal line) per target of a load, however often it is asked.
  std::string text = uri != nullptr ? uri : "";
  if (last_decision_ && last_decision_->first == text) return last_decision_->second;
  auto target = url::parse_url(text);
  bool allowed = !target || filter_(*target);
  last_decision_ = std::make_pair(std::move(text), allowed);
  return allowed;
}

gboolean ShellWindow::on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message,
                                      gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kCallMessage) != 0) return FALSE;
  static_cast<ShellWindow*>(self)->handle_call(message);
  return TRUE;
}

void ShellWindow::handle_call(WebKitUserMessage* message) {
  auto held = main_thread_ref(message);
  CommandReply reply([held](CommandResult result) {
    post_to_main([held, result = std::move(result)] { send_reply(held, result); });
  });
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kCallFormat))) {
    reply.send_result(Err{std::string("malformed command call")});
    return;
  }
  const char* key = nullptr;
  const char* arguments_text = nullptr;
  guint64 frame_id = 0;
  gboolean main_frame = FALSE;
  const char* page_url = nullptr;
  g_variant_get(parameters, "(&s&stb&s)", &key, &arguments_text, &frame_id, &main_frame, &page_url);

  const CommandGate& gate = shell_.context().gate;
  Result<void> admitted = gate ? gate(key, label_, label_, page_url)
                               : Result<void>(Err{"Command " + std::string(key) + " not allowed by ACL"});
  if (!admitted) {
    reply.send_result(Err{admitted.error()});
    return;
  }
  nlohmann::json arguments = nlohmann::json::parse(arguments_text, nullptr, false);
  if (arguments.is_discarded()) {
    reply.send_result(Err{std::string("the command arguments are not JSON")});
    return;
  }
  shell_.route_call(*this, key, std::move(arguments), frame_id, std::move(reply));
}

std::string ShellWindow::product_name() const { return shell_.product_name(); }
std::string ShellWindow::version() const { return shell_.version(); }
std::string ShellWindow::identifier() const { return shell_.context().identifier; }

std::string ShellWindow::window_title() const {
  const char* title = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return title != nullptr ? title : "";
}

std::optional<nlohmann::json> ShellWindow::window_state(std::string_view query) const {
  if (window_ == nullptr) return std::nullopt;
  GtkWindow* w = GTK_WINDOW(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
  auto has = [&](GdkWindowState bit) { return (state & bit) != 0; };
  if (query == "is_maximized") return gtk_window_is_maximized(w) != FALSE;
  if (query == "is_minimized") return has(GDK_WINDOW_STATE_ICONIFIED);
  if (query == "is_fullscreen") return has(GDK_WINDOW_STATE_FULLSCREEN);
  if (query == "is_focused") return gtk_window_is_active(w) != FALSE;
  if (query == "is_decorated") return gtk_window_get_decorated(w) != FALSE;
  if (query == "is_resizable") return gtk_window_get_resizable(w) != FALSE;
  if (query == "is_visible") return gtk_widget_get_visible(window_) != FALSE;
  if (query == "is_enabled") return gtk_widget_get_sensitive(window_) != FALSE;
  if (query == "is_closable") return gtk_window_get_deletable(w) != FALSE;
  if (query == "is_minimizable" || query == "is_maximizable") return true;
  if (query == "is_always_on_top") return has(GDK_WINDOW_STATE_ABOVE);
  gint scale = gtk_widget_get_scale_factor(window_);
  if (query == "scale_factor") return static_cast<double>(scale);
  if (query == "theme") return std::string("light");
  if (query == "inner_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    return nlohmann::json{{"width", a.width * scale}, {"height", a.height * scale}};
  }
  if (query == "outer_size") {
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(w, &width, &height);
    return nlohmann::json{{"width", width * scale}, {"height", height * scale}};
  }
  if (query == "inner_position" || query == "outer_position") {
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(w, &x, &y);
    return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
  }
  return std::nullopt;
}

std::uint64_t ShellWindow::add_listener(std::string event, std::uint64_t frame_id) {
  std::uint64_t id = next_listener_id_++;
  listeners_.emplace(id, Listener{std::move(event), frame_id});
  return id;
}

void ShellWindow::remove_listener(std::uint64_t id) { listeners_.erase(id); }

Result<void> ShellWindow::emit(const std::optional<std::string>& target_label, std::string event,
                               nlohmann::json payload) {
  shell_.deliver_event_on_main(target_label, event, payload);
  return {};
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
