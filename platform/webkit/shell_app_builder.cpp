#include "webkit/shell_app_builder.hpp"

#include <cstdio>

#include "core/leave_process.hpp"
#include "webkit/gtk_shell.hpp"

namespace tessora {

ShellAppBuilder::ShellAppBuilder()
    : router_([](CommandCall) { return false; }),
      hook_([](const ShellApp&) -> Result<void> { return {}; }) {}

ShellAppBuilder& ShellAppBuilder::add_plugin(std::unique_ptr<ShellPlugin> plugin) {
  std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
  return *this;
}

ShellAppBuilder& ShellAppBuilder::set_command_router(CommandRouter router) {
  router_ = router;
  return *this;
}

ShellAppBuilder& ShellAppBuilder::set_startup_hook(StartupHook hook) {
  hook_ = hook;
  return *this;
}

Err<std::string> ShellAppBuilder::run_with_context(ShellContext context) && {
  auto shell = std::make_shared<GtkShell>(std::move(context), std::move(plugins_), router_, hook_);
  auto built = shell->build();
  if (!built) return Err{built.error()};
  if (built.value() == GtkShell::Built::shown_by_running_copy) {
    std::fputs("the copy already running on this display shows its window\n", stderr);
    leave_process(0);
  }
  // The transfer thread and the runtime's workers may still be busy with what the pages asked
  // for last; the process ends under them without an exit-time clean-up.
  leave_process(shell->run());
}

}  // namespace tessora
