// A minimal application and a synchronous way to call a plugin command in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "app/shell_plugin.hpp"
#include "runtime/task_runtime.hpp"

namespace tessora::testing_support {

// RecordingApp answers fixed identity values and accepts every event publish without sending
// anything. Exit and restart requests are recorded instead of carried out, so tests can read
// exit_statuses and restarts afterwards.
class RecordingApp : public AppServices {
 public:
  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return "0.4.28"; }
  std::string identifier() const override { return "com.fernwick.desktop"; }
  // Every plugin gets null settings from this app, so tests that need settings pass them to
  // initialize directly.
  nlohmann::json plugin_settings(std::string_view) const override { return nullptr; }
  std::vector<std::string> process_arguments() const override { return {"tessora"}; }
  Result<void> publish_event_to_all(std::string_view, const nlohmann::json&) override { return {}; }
  Result<void> publish_event_to_label(std::string_view, std::string_view,
                                      const nlohmann::json&) override {
    return {};
  }
  void prepare_exit() override {}
  // Statuses are appended in call order, so a test can check both which exits happened and their
  // sequence.
  void exit_program(int status) override { exit_statuses.push_back(status); }
  void restart_program() override { ++restarts; }
  TaskRuntime& task_runtime() override { return runtime; }

  std::vector<int> exit_statuses;
  int restarts = 0;
  TaskRuntime runtime{1};
};

// A shared pointer is returned because ShellApp is built from it, and the test keeps the same app
// to inspect what it recorded.
inline std::shared_ptr<RecordingApp> make_app() {
  return std::make_shared<RecordingApp>();
}

// Calls `command` of `plugin` and returns its reply (plugins here reply before returning).
inline CommandResult call(ShellPlugin& plugin, const std::shared_ptr<RecordingApp>& app,
                          const std::string& command, nlohmann::json args) {
  // This stays empty unless the plugin runs the reply callback before handle_command returns. A
  // plugin that replies later, or never, yields the "no reply" error.
  std::optional<CommandResult> result;
  CommandReply reply([&](CommandResult r) { result = std::move(r); });
  // The call is named by joining the plugin's name and the command with a slash. This gives the
  // prefix seen in plugin error texts such as "shell/open needs a \"path\"".
  plugin.handle_command(command, CommandCall(plugin.name().data() + std::string("/") + command,
                                             std::move(args), ShellApp(app), reply));
  if (!result) return Err{std::string("no reply")};
  return std::move(*result);
}

}  // namespace tessora::testing_support
