// One window of the running shell with its webview, on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_handle.hpp"
#include "webkit/bridge_endpoint.hpp"
#include "webkit/core_command_dispatch.hpp"
#include "webkit/core_commands/page_menu.hpp"
#include "webkit/menu_model.hpp"
#include "webkit/navigation_guard.hpp"
#include "webkit/window_spec.hpp"

namespace tessora {

class GtkShell;

// One window with its webview: its chrome, theme and menu bar, and the answers to the core
// commands about it. Its navigation guard and its bridge endpoint are rooms of their own.
// Lives on the main thread.
class ShellWindow : public CoreCommandHost {
 public:
  ShellWindow(GtkShell& shell, const WindowSpec& description);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  void show_menu(const std::shared_ptr<MenuModel>& menu);
  void deliver_event(const std::string& event, const nlohmann::json& payload) {
    if (bridge_) bridge_->deliver_event(event, payload);
  }

  // CoreCommandHost (shell_window_core.cpp)
  std::string product_name() const override;
  std::string version() const override;
  std::string identifier() const override;
  std::string window_label() const override { return label_; }
  std::string window_title() const override;
  std::optional<nlohmann::json> window_state(std::string_view query) const override;
  void toggle_maximize() override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<std::size_t> primary_monitor() const override;
  std::optional<std::size_t> current_monitor() const override;
  std::optional<PixelPoint> cursor_position() const override;
  PixelRect webview_bounds() const override;
  void toggle_devtools() override;
  void print(std::function<void(bool printed)> done) override;
  std::uint64_t add_listener(std::string event, std::uint64_t frame_id) override;
  bool remove_listener(std::uint64_t id) override;
  Result<void> emit(const std::optional<std::string>& target_label, std::string event,
                    nlohmann::json payload) override;
  KnownFolders known_folders() const override;
  ImageDecoder image_decoder() const override;
  void run_in_background(BackgroundWork work) override;
  ResourceTable& resources() override { return *resources_; }
  // The current page's ids for a plugin's call; they stop taking objects once the page goes.
  std::shared_ptr<PageResources> page_resources() const {
    return current_page_resources(resources_);
  }
  void show_page_menu(std::shared_ptr<MenuNode> menu) override;
  std::shared_ptr<MenuNode> shown_page_menu() const override { return page_menu_; }
  void popup_page_menu(std::shared_ptr<MenuNode> menu, std::optional<PixelPoint> at) override;
  void page_menus_changed() override;

 private:
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  // The menu bar and the actions of its items (shell_window_menus.cpp).
  void run_stock_action(StockAction action);
  void run_predefined_action(PredefinedAction action);
  void page_menu_item_picked(const std::shared_ptr<MenuNode>& item);
  void draw_menu_bar();
  // Loads the window's first page, and hands the navigation filter's hosts to the network layer.
  void load_first_page(const WindowSpec& description);
  // Loads the page again after its web process ended other than on request, so that the window
  // is never left empty; a process that keeps ending is restarted less and less often.
  void web_process_ended(WebKitWebProcessTerminationReason reason);
  // Maps the window, once: when its first page commits, or fails, or its web process ends.
  void show_window();
  // The page's objects and its menu go when its document is replaced.
  void release_page_objects();
  // From now on the webview has its default background.
  void drop_first_page_backdrop();
  // From now on the page area behind the webview has the theme's background.
  void drop_page_area_backdrop();

  GtkShell& shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  GtkWidget* page_area_ = nullptr;  // the webview's container, below the menu bar
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<BridgeEndpoint> bridge_;
  // Shared with plugin tasks that may outlive the window.
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::shared_ptr<MenuModel> app_menu_;         // the shell's own menu bar
  std::shared_ptr<MenuNode> page_menu_;         // a page's menu shown instead
  GtkAccelGroup* page_accelerators_ = nullptr;  // owned by the window once added
  GtkWidget* popup_ = nullptr;                  // the page's context menu, attached to the view
  bool devtools_open_ = false;
  bool shown_ = false;
  bool first_load_started_ = false;
  bool first_commit_seen_ = false;
  // The webview's own background, while the first page's backdrop stands in for it.
  std::optional<GdkRGBA> default_background_;
  glib::Object<GtkCssProvider> page_area_backdrop_;
  // The first page's address, for a web process that ends before the page commits.
  std::string first_page_;
  // The address the webview showed last, which it forgets when its web process ends.
  std::string shown_page_;
  // Web processes that ended since a page last finished loading; each reload waits longer.
  unsigned ended_web_processes_ = 0;
  // Work that waits on the main loop checks this before touching the window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessora
