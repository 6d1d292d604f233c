// The program whose "install_update_and_restart" stands in for a command that never ends: each
// call holds a worker of the task runtime for as long as the program runs, so that a road can
// take every worker and see what still answers. Every other call is routed as the program does.
#include <cstddef>
#include <future>
#include <string>

#include "config/app_context.hpp"
#include "runtime/task_runtime.hpp"
#include "shell/commands/route_command.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"
#include "webkit/stderr_writer.hpp"

namespace {

bool route_with_a_long_command(tessora::CommandCall call) {
  if (call.command_name() != "install_update_and_restart") {
    return tessora::route_command(std::move(call));
  }
  tessora::ShellApp app = call.take_app_argument();
  app->task_runtime().start_task([call = std::move(call)] {
    // The road counts these lines until every worker is taken.
    tessora::write_stderr("[long command] holds a worker of " +
                          std::to_string(tessora::TaskRuntime::default_worker_count()) + "\n");
    std::promise<void> never;
    never.get_future().wait();
  });
  return true;
}

}  // namespace

int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&tessora::setup_app);
  shell.set_command_router(&route_with_a_long_command);
  tessora::run_shell(std::move(shell),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
