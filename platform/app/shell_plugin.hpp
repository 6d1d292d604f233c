// A plugin of the shell: a named command group with its page-API script.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/command_call.hpp"
#include "app/shell_app.hpp"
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
};

}  // namespace tessora
