// Stand-ins until the plugins themselves exist: each answers every command as unsupported.
#include <string>

#include "plugins/plugin_factories.hpp"

namespace tessora {

namespace {

// Answers every command with an error that names the plugin and the command, such as "store/get is
// not supported on this platform", and does no other work.
class UnsupportedPlugin : public ShellPlugin {
 public:
  explicit UnsupportedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Initialization always succeeds and keeps nothing of the app or its settings.
  Result<void> initialize(const ShellApp&, const nlohmann::json&) override { return {}; }
  void handle_command(std::string_view command, CommandCall call) override {
    call.reply().send_result(
        Err{name_ + "/" + std::string(command) + " is not supported on this platform"});
  }

 private:
  std::string name_;
};

}  // namespace

// Each factory fixes only the name that the error texts begin with.
std::unique_ptr<ShellPlugin> create_shell_plugin() { return std::make_unique<UnsupportedPlugin>("shell"); }
std::unique_ptr<ShellPlugin> create_store_plugin() { return std::make_unique<UnsupportedPlugin>("store"); }
std::unique_ptr<ShellPlugin> create_updater_plugin() { return std::make_unique<UnsupportedPlugin>("updater"); }
std::unique_ptr<ShellPlugin> create_process_plugin() { return std::make_unique<UnsupportedPlugin>("process"); }
std::unique_ptr<ShellPlugin> create_notification_plugin() {
  return std::make_unique<UnsupportedPlugin>("notification");
}

}  // namespace tessora
