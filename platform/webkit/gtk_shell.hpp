// The running shell on GTK: the application services that its windows and plugins share.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "app/shell_app.hpp"
#include "app/shell_plugin.hpp"
#include "core/gobject_handle.hpp"
#include "runtime/task_runtime.hpp"
#include "webkit/core_commands.hpp"
#include "webkit/menu_model.hpp"
#include "webkit/shell_app_builder.hpp"
#include "webkit/shell_context.hpp"
#include "webkit/shell_window.hpp"
#include "webkit/single_instance.hpp"
#include "webkit/window_spec.hpp"

namespace tessora {

class GtkShell : public AppServices, public std::enable_shared_from_this<GtkShell> {
 public:
  GtkShell(ShellContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins,
           CommandRouter router, StartupHook hook);
  ~GtkShell() override;

  // What building ended in: a shell to run, or a launch that the copy already running on this
  // display has answered by showing its window.
  enum class Built { to_run, shown_by_running_copy };
  // Display, the claim on it, web context, core services, plugins. An error means the shell
  // cannot run.
  Result<Built> build();
  // Runs the event loop until the run ends; the loop's exit status.
  int run();

  // AppServices
  std::string product_name() const override { return context_.product_name; }
  std::string version() const override { return context_.version; }
  std::string identifier() const override { return context_.identifier; }
  nlohmann::json plugin_settings(std::string_view plugin) const override;
  std::vector<std::string> process_arguments() const override { return arguments_; }
  Result<void> publish_event_to_all(std::string_view event, const nlohmann::json& payload) override;
  Result<void> publish_event_to_label(std::string_view label, std::string_view event,
                                      const nlohmann::json& payload) override;
  void prepare_exit() override;
  void exit_program(int status) override;
  void restart_program() override;
  TaskRuntime& task_runtime() override;
  std::shared_ptr<MenuModel> current_menu() const override { return app_menu_; }
  Result<std::shared_ptr<MenuModel>> install_app_menu(std::shared_ptr<MenuModel> menu) override;
  void add_menu_selection_handler(MenuSelectionHandler handler) override;
  Result<void> create_window(const WindowSpec& description) override;

  // Main-thread services of the windows.
  const ShellContext& context() const { return context_; }
  // What GTK_THEME held when the shell started; GTK itself never sees it (window_theme.hpp).
  const std::optional<std::string>& system_theme_variable() const { return system_theme_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  ShellApp app() { return ShellApp(shared_from_this()); }
  void menu_selected(const std::string& id);
  void window_destroyed(ShellWindow* window);
  // Brings the windows to the front, as a later launch on this display asks.
  void present_windows();
  void route_call(ShellWindow& window, std::string key, nlohmann::json arguments,
                  std::uint64_t frame_id, CommandReply reply);
  void deliver_event_on_main(const std::optional<std::string>& label, const std::string& event,
                             const nlohmann::json& payload);

 private:
  // Once, from the loop's first turn; its failure ends the run with kStartupFailureStatus.
  void run_startup_hook();

  ShellContext context_;
  std::vector<std::unique_ptr<ShellPlugin>> plugins_;
  CommandRouter router_;
  StartupHook hook_;
  std::vector<std::string> arguments_;
  std::optional<std::string> system_theme_;
  std::once_flag runtime_started_;
  // Declared after the plugins, so that it stops (running what is queued) while they still
  // exist. Callbacks that may outlive the shell, those of the transfer loop, hold its queue.
  std::unique_ptr<TaskRuntime> runtime_;
  glib::Object<WebKitWebContext> web_context_;
  GMainLoop* loop_ = nullptr;
  int exit_status_ = 0;
  bool restart_requested_ = false;
  std::shared_ptr<MenuModel> app_menu_;
  std::vector<MenuSelectionHandler> menu_handlers_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  // Windows whose widgets are gone, released from the loop once their signal handlers are over.
  std::vector<std::unique_ptr<ShellWindow>> closed_windows_;
  std::optional<InstanceClaim> claim_;
  guint launch_watch_ = 0;
};

}  // namespace tessora
