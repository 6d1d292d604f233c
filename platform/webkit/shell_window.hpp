// One window of the running shell with its webview, on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "webkit/core_commands.hpp"
#include "webkit/gobject_handle.hpp"
#include "webkit/menu_model.hpp"
#include "webkit/window_spec.hpp"

namespace tessora {

class GtkShell;

// One window with its webview. Lives on the main thread.
class ShellWindow : public CoreCommandHost {
 public:
  ShellWindow(GtkShell& shell, const WindowSpec& description);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  void show_menu(const std::shared_ptr<MenuModel>& menu);
  void deliver_event(const std::string& event, const nlohmann::json& payload);

  // CoreCommandHost
  std::string product_name() const override;
  std::string version() const override;
  std::string identifier() const override;
  std::string window_label() const override { return label_; }
  std::string window_title() const override;
  std::optional<nlohmann::json> window_state(std::string_view query) const override;
  std::uint64_t add_listener(std::string event, std::uint64_t frame_id) override;
  void remove_listener(std::uint64_t id) override;
  Result<void> emit(const std::optional<std::string>& target_label, std::string event,
                    nlohmann::json payload) override;

 private:
  struct Listener {
    std::string event;
    std::uint64_t frame_id;
  };

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  void handle_call(WebKitUserMessage* message);
  bool allows_top_level(const char* uri);

  GtkShell& shell_;
  std::string label_;
  NavigationFilter filter_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The filter's answers for the targets of the current top-level load.
  std::map<std::string, bool> decisions_;
  std::optional<std::string> last_redirect_target_;
  glib::Object<GCancellable> cancellable_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
};

}  // namespace tessora
