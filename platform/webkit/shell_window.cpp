#include "webkit/shell_window.hpp"

#include <cstdio>
#include <utility>

#include "base/no_unwind.hpp"
#include "tessora/deployment.hpp"
#include "webkit/acceleration_policy.hpp"
#include "webkit/gtk_shell.hpp"
#include "webkit/webview_background.hpp"
#include "webkit/window_theme.hpp"

namespace tessora {

namespace {

// How long a window waits at most for its first page before it shows.
constexpr guint kShowWindowAtLatestMs = 2000;

// GTK's settings are the whole program's; the window that asks for a theme sets them before its
// first frame, menu bar included. The page's colour scheme follows the same settings.
void apply_theme(WindowTheme theme, const std::optional<std::string>& system_variable) {
  auto choice = gtk_theme_for(theme, system_variable);
  if (!choice) return;
  GtkSettings* settings = gtk_settings_get_default();
  gchar* current_name = nullptr;
  gboolean current_dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &current_name, "gtk-application-prefer-dark-theme",
               &current_dark, nullptr);
  const glib::CharPtr current(current_name);
  // Setting the theme GTK already has makes it load that theme again: tens of milliseconds of the
  // start, on the main thread.
  if (current && choice->theme_name == current.get() &&
      (current_dark != FALSE) == choice->prefer_dark)
    return;
  g_object_set(settings, "gtk-theme-name", choice->theme_name.c_str(),
               "gtk-application-prefer-dark-theme", choice->prefer_dark ? TRUE : FALSE, nullptr);
}

GdkRGBA gdk_color(const RgbColor& color) {
  return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
}

// A background for one widget alone (not its children), which it keeps until the provider is
// taken off again.
glib::Object<GtkCssProvider> paint_background(GtkWidget* widget, const RgbColor& color) {
  char css[64];
  std::snprintf(css, sizeof css, "* { background-color: #%02x%02x%02x; }", color.red, color.green,
                color.blue);
  glib::Object<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return provider;
}

}  // namespace

ShellWindow::ShellWindow(GtkShell& shell, const WindowSpec& description)
    : shell_(shell), label_(description.label()) {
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
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(),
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
  if (!description.background_throttling())
    stop_background_throttling(webkit_web_view_get_settings(view_));
  // The page area holds the webview; between the window's mapping and the webview's first frame
  // it is what shows there.
  page_area_ = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(page_area_), GTK_WIDGET(view_));
  // Only the page area and the webview take the backdrop, and only for the first page: the window
  // and its menu bar keep the theme's colours, and a page without a background of its own shows
  // the webview's. The page area's stays until the next page commits: until the webview's first
  // frame, it is what shows, and the webview may draw that frame after the first page has loaded.
  if (const auto& color = description.first_page_backdrop()) {
    GdkRGBA own;
    webkit_web_view_get_background_color(view_, &own);
    default_background_ = own;
    const GdkRGBA rgba = gdk_color(*color);
    webkit_web_view_set_background_color(view_, &rgba);
    page_area_backdrop_ = paint_background(page_area_, *color);
  }
  // The webview forgets its page's address when its web process ends: the window keeps it for the
  // reload.
  g_signal_connect(view_, "notify::uri",
                   G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer self) {
                     run_without_unwinding("window", [&] {
                       const char* uri = webkit_web_view_get_uri(v);
                       if (uri != nullptr && *uri != '\0')
                         static_cast<ShellWindow*>(self)->shown_page_ = uri;
                     });
                   }),
                   this);
  // Connected before the guard's: the window shows whatever the guard makes of a failed load.
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gchar* uri,
                                  GError* error, gpointer self) -> gboolean {
                     return answer_without_unwinding("window", FALSE, [&] {
                       return on_load_failed(v, event, uri, error, self);
                     });
                   }),
                   this);
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                     run_without_unwinding("window", [&] { on_load_changed(v, event, self); });
                   }),
                   this);
  guard_ = std::make_unique<NavigationGuard>(view_, description.navigation_filter());
  bridge_ = std::make_unique<BridgeEndpoint>(
      view_, label_, shell.context().gate,
      [this](std::string key, nlohmann::json arguments, std::uint64_t frame_id,
             CommandReply reply) {
        shell_.route_call(*this, std::move(key), std::move(arguments), frame_id, std::move(reply));
      });
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        run_without_unwinding("window",
                              [&] { static_cast<ShellWindow*>(self)->web_process_ended(reason); });
      }),
      this);

  // The web process starts with the first load: it boots while the window below is built and
  // themed.
  load_first_page(description);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), page_area_, TRUE, TRUE, 0);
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
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     run_without_unwinding("window", [&] { on_destroy(widget, self); });
                   }),
                   this);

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
        run_without_unwinding("window", [data] {
          const auto* later = static_cast<ShowLater*>(data);
          if (const auto alive = later->alive.lock(); alive && *alive) later->window->show_window();
        });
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

void ShellWindow::web_process_ended(WebKitWebProcessTerminationReason reason) {
  // A web process that dies before the first page commits leaves nothing to wait for.
  show_window();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const guint delay_ms = reload_backoff_.next_delay_ms();
  struct ReloadLater {
    ShellWindow* window;
    std::weak_ptr<bool> alive;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      +[](gpointer data) -> gboolean {
        run_without_unwinding("window", [data] {
          const auto* later = static_cast<ReloadLater*>(data);
          const auto alive = later->alive.lock();
          if (!alive || !*alive || later->window->window_ == nullptr) return;
          // The page it showed, or the first page when none had come to show.
          const ShellWindow& window = *later->window;
          const std::string& uri =
              !window.shown_page_.empty() ? window.shown_page_ : window.first_page_;
          webkit_web_view_load_uri(window.view_, uri.c_str());
        });
        return G_SOURCE_REMOVE;
      },
      new ReloadLater{this, alive_},
      +[](gpointer data) { delete static_cast<ReloadLater*>(data); });
}

void ShellWindow::load_first_page(const WindowSpec& description) {
  const std::string first = description.page().resolve(deployment::kLocalOrigin);
  first_page_ = first;
  if (const auto& hosts = description.navigation_hosts()) {
    // The network layer takes the allowed hosts while the first page (a local one) loads.
    glib::CharPtr folder(g_build_filename(
        g_get_user_cache_dir(), shell_.context().identifier.c_str(), "content-rules", nullptr));
    guard_->install_rules(*hosts, folder.get(), shell_.context().when_rules_in);
  }
  webkit_web_view_load_uri(view_, first.c_str());
}

ShellWindow::~ShellWindow() {
  *alive_ = false;
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
  guard_.reset();
  bridge_.reset();
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

void ShellWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  // Nothing of the page reaches a window that is gone.
  window->guard_.reset();
  window->bridge_.reset();
  window->window_ = nullptr;
  window->shell_.window_destroyed(window);
}

gboolean ShellWindow::on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/,
                                     gchar* /*uri*/, GError* /*error*/, gpointer self) {
  // Whatever becomes of the first page, a person gets the window; what the failed load leaves in
  // it is the navigation guard's to decide.
  static_cast<ShellWindow*>(self)->show_window();
  return FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // The first page stays on screen, over its own background, until the next one commits.
      if (std::exchange(window->first_load_started_, true)) window->drop_first_page_backdrop();
      break;
    case WEBKIT_LOAD_COMMITTED:
      // A new top-level document replaces every document of the page, with their listeners.
      window->release_page_objects();
      window->show_window();
      // The webview has drawn the page before this one: nothing shows through it any more.
      if (std::exchange(window->first_commit_seen_, true)) window->drop_page_area_backdrop();
      break;
    case WEBKIT_LOAD_FINISHED:
      window->reload_backoff_.loaded();
      // Painted over by a first page with a background of its own; one without shows the default.
      window->drop_first_page_backdrop();
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

void ShellWindow::drop_first_page_backdrop() {
  if (!default_background_) return;
  webkit_web_view_set_background_color(view_, &*default_background_);
  default_background_.reset();
}

void ShellWindow::drop_page_area_backdrop() {
  if (!page_area_backdrop_) return;
  gtk_style_context_remove_provider(gtk_widget_get_style_context(page_area_),
                                    GTK_STYLE_PROVIDER(page_area_backdrop_.get()));
  page_area_backdrop_.reset();
}

}  // namespace tessora
