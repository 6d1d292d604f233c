// A plugin of the shell: a named command group with its page-API script.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_call.hpp"
#include "app/shell_app.hpp"
#include "core/no_unwind.hpp"
#include "core/result.hpp"

namespace tessora {

class ShellPlugin {
 public:
  virtual ~ShellPlugin() = default;

  virtual std::string_view name() const = 0;
  // Called once while the shell builds, in the order the plugins were added, with the plugin's
  // entry of the plugin settings (JSON null when it has none). An error stops the build.
  virtual Result<void> initialize(const ShellApp& app, const nlohmann::json& settings) = 0;
  // An admitted call of this plugin's group; the command name is without the group prefix.
  // The plugin replies through call.reply(), on any thread.
  virtual void handle_command(std::string_view command, CommandCall call) = 0;
  // Commands are served on the task runtime's workers, unless they must not wait behind what
  // keeps the workers busy: those that end the program are served at once, on the thread that
  // routes calls, and must return without blocking.
  virtual bool serves_at_once(std::string_view /*command*/) const { return false; }
};

// Hands an admitted call to `plugin`. What the plugin throws answers the call with
// "<key> failed: <reason>", and the thread that serves it goes on.
inline void serve_plugin_call(ShellPlugin& plugin, std::string_view command, CommandCall call) {
  const CommandReply reply = call.reply();
  const std::string key = call.command_name();
  run_answering_failures(
      key, [&reply](std::string failure) { reply.send_result(Err{std::move(failure)}); },
      [&] { plugin.handle_command(command, std::move(call)); });
}

}  // namespace tessora
