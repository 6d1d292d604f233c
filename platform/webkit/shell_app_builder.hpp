// Assembles the shell on GTK and WebKitGTK: plugins, the command router, the start-up hook.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "app/shell_app.hpp"
#include "app/shell_plugin.hpp"
#include "core/result.hpp"
#include "webkit/shell_context.hpp"

namespace tessora {

// Called once on the main thread when the event loop is ready.
using StartupHook = Result<void> (*)(const ShellApp& app);

class ShellAppBuilder {
 public:
  ShellAppBuilder();

  // Appends the plugin; one with the same name is removed first.
  ShellAppBuilder& add_plugin(std::unique_ptr<ShellPlugin> plugin);
  ShellAppBuilder& set_command_router(CommandRouter router);
  ShellAppBuilder& set_startup_hook(StartupHook hook);

  // Builds the shell and runs its event loop; when the loop ends the process ends with the loop's
  // exit status. Returns only when building failed, with the reason.
  [[nodiscard]] Err<std::string> run_with_context(ShellContext context) &&;

 private:
  std::vector<std::unique_ptr<ShellPlugin>> plugins_;
  CommandRouter router_;
  StartupHook hook_;
};

}  // namespace tessora
