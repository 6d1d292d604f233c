// The program's handle to the running application. Copies are cheap and share one application.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tessora {

class TaskRuntime;
class ShellApp;
class MenuModel;
class WindowSpec;
struct MenuSelection;
struct UpdaterSettings;

// Called on the main thread for every pick in a menu of the application.
using MenuSelectionHandler = void (*)(const ShellApp& app, const MenuSelection& selection);

// What the running shell offers to the program's code and to the commands. The WebKitGTK shell
// implements it; unit tests use their own implementation.
class AppServices {
 public:
  virtual ~AppServices() = default;

  virtual std::string product_name() const = 0;  // "Tessora"
  virtual std::string version() const = 0;       // "0.4.28"
  // The configured identifier ("com.fernwick.desktop"); names the user's data folder.
  virtual std::string identifier() const { return {}; }
  // The settings entry of a plugin ("updater"), JSON null when it has none.
  virtual nlohmann::json plugin_settings(std::string_view plugin) const = 0;
  // The process's command-line arguments as recorded at start, the program path first.
  virtual std::vector<std::string> process_arguments() const = 0;

  // Events to pages; callable from any thread. Delivery is queued to the main thread, which hands
  // each event to the windows' pages; never within this call.
  virtual Result<void> publish_event_to_all(std::string_view event,
                                            const nlohmann::json& payload) = 0;
  virtual Result<void> publish_event_to_label(std::string_view label, std::string_view event,
                                              const nlohmann::json& payload) = 0;

  // The shell's clean-up before the process ends (run before an installer starts).
  virtual void prepare_exit() = 0;
  // End the run (the process exits with `status`), or end it and start the program again.
  virtual void exit_program(int status) = 0;
  virtual void restart_program() = 0;

  virtual TaskRuntime& task_runtime() = 0;

  // Sets what the updater takes from the shell rather than from the configuration: the hook of
  // its HTTP clients, the installer runner and the process's exit. This shell keeps the
  // system's own, the settings' defaults.
  virtual void configure_updater(UpdaterSettings& settings) const { (void)settings; }

  // Menus and windows (main thread only). The defaults serve shells without a display.
  // The application menu, or null when none is installed.
  virtual std::shared_ptr<MenuModel> current_menu() const { return nullptr; }
  // Makes `menu` the application menu; yields the previous one (null when there was none).
  virtual Result<std::shared_ptr<MenuModel>> install_app_menu(std::shared_ptr<MenuModel> menu) {
    (void)menu;
    return Err{std::string("this shell has no application menu")};
  }
  virtual void add_menu_selection_handler(MenuSelectionHandler handler) { (void)handler; }
  virtual Result<void> create_window(const WindowSpec& description) {
    (void)description;
    return Err{std::string("this shell cannot create windows")};
  }
};

class ShellApp {
 public:
  explicit ShellApp(std::shared_ptr<AppServices> services) : services_(std::move(services)) {}

  AppServices* operator->() const { return services_.get(); }
  AppServices& services() const { return *services_; }

 private:
  std::shared_ptr<AppServices> services_;
};

}  // namespace tessora
