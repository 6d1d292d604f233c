/*
 * Assembles the program's shell and runs it on the context built from the compiled-in
 * configuration. run_shell is reached only once the context exists, because building it ends the
 * process on failure, and run_shell ends the process itself.
 */
#include "run_desktop_shell.hpp"

#include "base/leave_process.hpp"
#include "config/app_context.hpp"
#include "plugins/plugin_factories.hpp"
#include "shell/commands/route_command.hpp"
#include "shell/program_context.hpp"
#include "shell/setup_app.hpp"
#include "webkit/stderr_writer.hpp"

namespace tessora {

ShellAppBuilder program_shell(StartupHook hook) {
  ShellAppBuilder builder;
  builder.add_plugin(create_shell_plugin());
  builder.add_plugin(create_store_plugin());
  builder.add_plugin(create_updater_plugin());
  builder.add_plugin(create_process_plugin());
  builder.add_plugin(create_notification_plugin());
  builder.set_command_router(&route_command);
  builder.set_startup_hook(hook);
  return builder;
}

void run_shell(ShellAppBuilder shell, ShellContext context) {
  // run_with_context hands back only an error, so reaching the next line means the run failed. The
  // message is written and the process leaves with the start-up failure status.
  const Err<std::string> failed = std::move(shell).run_with_context(std::move(context));
  write_stderr("error while running the desktop application: " + failed.error + "\n");
  leave_process(kStartupFailureStatus);
}

void run_desktop_shell() {
  ShellAppBuilder shell = program_shell(&setup_app);
  run_shell(std::move(shell), create_shell_context_or_exit(default_app_context_inputs()));
}

}  // namespace tessora
