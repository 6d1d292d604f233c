#include "run_desktop_shell.hpp"

#include <cstdlib>

#include "plugins/plugin_factories.hpp"
#include "shell/program_context.hpp"
#include "shell/setup_app.hpp"
#include "webkit/shell_app_builder.hpp"
#include "webkit/stderr_writer.hpp"

#if defined(TESSORA_TEST_REPORT_WINDOW)
#include "tests/e2e/window_report.hpp"
#endif
#if defined(TESSORA_TEST_FAILING_PLUGIN)
#include "tests/e2e/failing_plugin.hpp"
#endif
#include "shell/commands/route_command.hpp"

namespace tessora {

void run_desktop_shell() {
  ShellAppBuilder builder;
  builder.add_plugin(create_shell_plugin());
  builder.add_plugin(create_store_plugin());
  builder.add_plugin(create_updater_plugin());
  builder.add_plugin(create_process_plugin());
  builder.add_plugin(create_notification_plugin());
#if defined(TESSORA_TEST_FAILING_PLUGIN)
  builder.add_plugin(e2e::create_failing_plugin());
#endif
  builder.set_command_router(&route_command);
#if defined(TESSORA_TEST_REPORT_WINDOW)
  builder.set_startup_hook(&e2e::setup_app_and_report_window);
#else
  builder.set_startup_hook(&setup_app);
#endif

  ShellContext context = create_shell_context_or_exit();

  auto failed = std::move(builder).run_with_context(std::move(context));
  write_stderr("error while running the desktop application: " +
               (failed ? std::string("the run loop returned") : failed.error()) + "\n");
  std::exit(101);
}

}  // namespace tessora
