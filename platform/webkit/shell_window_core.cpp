// The window's side of the shell's core command groups: what a page asks about its window, its
// monitors and folders, and the objects and menus the window holds for the page.
#include <cmath>

#include "runtime/task_runtime.hpp"
#include "webkit/core_commands/image_decoding.hpp"
#include "webkit/gtk_page_menu.hpp"
#include "webkit/gtk_shell.hpp"
#include "webkit/main_thread.hpp"
#include "webkit/process_info.hpp"
#include "webkit/shell_window.hpp"
#include "webkit/window_work.hpp"

namespace tessora {

namespace {

// Copies the rectangle into doubles field by field and applies no scale factor, so monitor
// geometry stays in GDK's units and the scale factor is reported beside it.
PixelRect rect_of(const GdkRectangle& r) {
  return PixelRect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                   static_cast<double>(r.height)};
}

// GLib getters such as g_get_user_special_dir can return null for an unset folder; this turns that
// into an empty string so every field gets a value.
std::string text_or_empty(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

std::string ShellWindow::product_name() const {
  return shell_.product_name();
}
std::string ShellWindow::version() const {
  return shell_.version();
}
std::string ShellWindow::identifier() const {
  return shell_.context().identifier;
}

// Gives an empty string both when the window is already gone and when it has no title.
std::string ShellWindow::window_title() const {
  const char* title = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return title != nullptr ? title : "";
}

// Answers one named query about the window; an unknown name, or a window already destroyed, gives
// nullopt. Sizes and positions are GTK logical units multiplied by the window's scale factor, so
// an 800x600 window at scale 2 reports 1600x1200.
std::optional<nlohmann::json> ShellWindow::window_state(std::string_view query) const {
  if (window_ == nullptr) return std::nullopt;
  GtkWindow* w = GTK_WINDOW(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Before the window is realized there is no GdkWindow, so every state bit reads as clear and the
  // minimized, fullscreen and always-on-top queries answer false.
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
  // Both of these answer true for every window.
  if (query == "is_minimizable" || query == "is_maximizable") return true;
  if (query == "is_always_on_top") return has(GDK_WINDOW_STATE_ABOVE);
  // The scale factor is read only once the boolean queries are past, since only the size and
  // position answers use it.
  gint scale = gtk_widget_get_scale_factor(window_);
  if (query == "scale_factor") return static_cast<double>(scale);
  // This always answers light, whatever the desktop theme is.
  if (query == "theme") return std::string("light");
  // Measures the webview's allocation, so the menu bar and the system frame are not counted.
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
  if (query == "outer_position") {
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(w, &x, &y);
    return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
  }
  if (query == "inner_position") {
    // The page area: inside the system frame, and below the menu bar.
    gint x = 0;
    gint y = 0;
    // If the window is unrealized, the origin stays (0, 0). For example, an origin of (100, 50), a
    // view 30 pixels below the window's top and scale 2 give (200, 160).
    if (GdkWindow* surface = gtk_widget_get_window(window_)) gdk_window_get_origin(surface, &x, &y);
    gint view_x = 0;
    gint view_y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &view_x, &view_y);
    return nlohmann::json{{"x", (x + view_x) * scale}, {"y", (y + view_y) * scale}};
  }
  return std::nullopt;
}

// A maximized window is always unmaximized. One that is not maximized is maximized only if it is
// resizable, so a fixed-size window is left as it is.
void ShellWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  GtkWindow* w = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(w) != FALSE) {
    gtk_window_unmaximize(w);
  } else if (gtk_window_get_resizable(w) != FALSE) {
    gtk_window_maximize(w);
  }
}

// Lists the monitors in GDK's order; primary_monitor and current_monitor return indexes into this
// same order.
std::vector<MonitorInfo> ShellWindow::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    MonitorInfo info;
    // Without a model string, the name keeps MonitorInfo's default.
    if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
    info.geometry = rect_of(geometry);
    info.work_area = rect_of(work_area);
    info.scale_factor = gdk_monitor_get_scale_factor(monitor);
    out.push_back(std::move(info));
  }
  return out;
}

namespace {

// Finds the monitor by pointer identity among the display's monitors. A null display, a null
// monitor or one not in the list gives nullopt.
std::optional<std::size_t> index_of(GdkDisplay* display, GdkMonitor* monitor) {
  if (display == nullptr || monitor == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return static_cast<std::size_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> ShellWindow::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  // With no display, or a display with no monitors, there is no index to give.
  if (display == nullptr || gdk_display_get_n_monitors(display) == 0) return std::nullopt;
  // Without a primary monitor set by the user, the first one serves as primary.
  if (auto primary = index_of(display, gdk_display_get_primary_monitor(display))) return primary;
  return std::size_t{0};
}

std::optional<std::size_t> ShellWindow::current_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  if (display == nullptr || gdk == nullptr) return std::nullopt;
  // GDK picks the monitor holding the largest part of the window. An unrealized window has no
  // GdkWindow, so it gets nullopt.
  return index_of(display, gdk_display_get_monitor_at_window(display, gdk));
}

// Reads the pointer in GDK screen coordinates and scales it by the monitor under it: (300, 200) on
// a scale-2 monitor gives (600, 400). If the pointer is off every monitor, the scale is 1.
std::optional<PixelPoint> ShellWindow::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const double scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PixelPoint{x * scale, y * scale};
}

// Gives the webview's rectangle relative to the window's top-left corner, in scaled pixels. A
// destroyed window gives an empty rectangle.
PixelRect ShellWindow::webview_bounds() const {
  if (window_ == nullptr) return {};
  const double scale = gtk_widget_get_scale_factor(window_);
  gint x = 0;
  gint y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return PixelRect{x * scale, y * scale, a.width * scale, a.height * scale};
}

void ShellWindow::toggle_devtools() {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Developer extras are switched on every time, so the inspector can open even if the settings
  // had them off.
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (devtools_open_) {
    webkit_web_inspector_close(inspector);
    devtools_open_ = false;
    return;
  }
  // The inspector can also be closed from its own window.
  g_signal_handlers_disconnect_by_data(inspector, this);
  // If the inspector is closed from its own window, this resets the flag, so the next toggle opens
  // it again rather than trying to close it.
  g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer self) {
                     static_cast<ShellWindow*>(self)->devtools_open_ = false;
                   }),
                   this);
  webkit_web_inspector_show(inspector);
  devtools_open_ = true;
}

void ShellWindow::print(std::function<void(bool printed)> done) {
  // The dialog runs its own loop; it is opened from the main loop, not from inside the bridge's
  // message handler.
  std::weak_ptr<bool> alive = alive_;
  // Only a weak reference to the liveness flag is held. If the window is destroyed before the task
  // runs, done is never called.
  post_to_main([this, alive, done = std::move(done)] {
    if (alive.expired() || window_ == nullptr) return;  // the call is rejected unanswered
    // adopt takes over the new operation's reference, which is dropped when the task ends.
    glib::Object<WebKitPrintOperation> operation = glib::adopt(webkit_print_operation_new(view_));
    WebKitPrintOperationResponse response =
        webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window_));
    // Reports true only when the user chose Print; cancelling the dialog gives false.
    done(response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT);
  });
}

std::uint64_t ShellWindow::add_listener(std::string event, std::uint64_t frame_id) {
  // With no bridge endpoint, no listener is added and the id is 0.
  return bridge_ ? bridge_->add_listener(std::move(event), frame_id) : 0;
}

bool ShellWindow::remove_listener(std::uint64_t id) {
  return bridge_ && bridge_->remove_listener(id);
}

Result<void> ShellWindow::emit(const std::optional<std::string>& target_label, std::string event,
                               nlohmann::json payload) {
  // The shell delivers the event by target label on the main thread; this method always reports
  // success.
  shell_.deliver_event_on_main(target_label, event, payload);
  return {};
}

KnownFolders ShellWindow::known_folders() const {
  KnownFolders folders;
  folders.home = text_or_empty(g_get_home_dir());
  folders.config = text_or_empty(g_get_user_config_dir());
  folders.data = text_or_empty(g_get_user_data_dir());
  folders.cache = text_or_empty(g_get_user_cache_dir());
  folders.runtime = text_or_empty(g_get_user_runtime_dir());
  folders.temp = text_or_empty(g_get_tmp_dir());
  folders.executable = executable_directory();
  folders.identifier = shell_.context().identifier;
  // g_get_current_dir returns a newly allocated string, which CharPtr frees after it is copied.
  glib::CharPtr working(g_get_current_dir());
  folders.working = text_or_empty(working.get());
  // Maps the names used as keys in folders.user to GLib's special folder kinds.
  const std::pair<const char*, GUserDirectory> user[] = {
      {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},  {"audio", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
  };
  for (const auto& [name, which] : user) {
    folders.user[name] = text_or_empty(g_get_user_special_dir(which));
  }
  return folders;
}

ImageDecoder ShellWindow::image_decoder() const {
  return &decode_page_image;
}

// Hands the window's liveness flag and the work to run_for_window, and gives it a way to start
// tasks on the shell's task runtime.
void ShellWindow::run_in_background(BackgroundWork work) {
  run_for_window(alive_, std::move(work), [this](std::function<void()> task) {
    shell_.task_runtime().start_task(std::move(task));
  });
}

void ShellWindow::show_page_menu(std::shared_ptr<MenuNode> menu) {
  // A page menu takes the menu bar's place, and draw_menu_bar shows it in preference to the
  // shell's own menu.
  page_menu_ = std::move(menu);
  draw_menu_bar();
}

void ShellWindow::popup_page_menu(std::shared_ptr<MenuNode> menu, std::optional<PixelPoint> at) {
  // Only one context menu exists at a time; destroying the old one also clears popup_ through its
  // destroy handler.
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
  PageMenuActions actions;
  actions.on_item = [this](const std::shared_ptr<MenuNode>& item) { page_menu_item_picked(item); };
  actions.on_predefined = [this](PredefinedAction action) { run_predefined_action(action); };
  popup_ = build_page_popup_menu(*menu, actions);
  // gtk_widget_destroyed sets popup_ to null when the menu goes, so the field never points at a
  // destroyed widget.
  g_signal_connect(popup_, "destroy", G_CALLBACK(gtk_widget_destroyed), &popup_);
  gtk_menu_attach_to_widget(GTK_MENU(popup_), GTK_WIDGET(view_), nullptr);
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  // If the view is not realized, the menu is built and attached but not shown.
  if (target == nullptr) return;
  // A 1x1 rectangle at the point serves as the menu's anchor.
  GdkRectangle place{0, 0, 1, 1};
  // at is in the view's coordinates. It is rounded and shifted by the view's allocation origin:
  // (10.6, 20.2) with the view allocated at (0, 30) places the menu at (11, 50).
  if (at) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    place.x = a.x + static_cast<int>(std::lround(at->x));
    place.y = a.y + static_cast<int>(std::lround(at->y));
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    gdk_window_get_device_position(target, gdk_seat_get_pointer(seat), &place.x, &place.y, nullptr);
  }
  // Called from a page, not from a click: there is no triggering event to hang the menu on.
  gtk_menu_popup_at_rect(GTK_MENU(popup_), target, &place, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Runs when the page's document is replaced: listeners, held objects and the context menu go. The
// bar is redrawn only if a page menu was shown, which brings back the shell's own menu.
void ShellWindow::release_page_objects() {
  if (bridge_) bridge_->forget_listeners();
  // Plugin tasks that still share the table keep it, but they find it empty.
  resources_->clear();
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
  if (page_menu_) {
    page_menu_.reset();
    draw_menu_bar();
  }
}

}  // namespace tessora
