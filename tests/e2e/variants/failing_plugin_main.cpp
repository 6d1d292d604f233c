// The program with one more plugin, whose initialisation fails.
#include "config/app_context.hpp"
#include "failing_plugin.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"

// Runs the program's own shell and context with a sixth plugin added after the five. That plugin's
// initialisation fails, so a test sees how start-up ends on a plugin failure.
int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&tessora::setup_app);
  shell.add_plugin(tessora::e2e::create_failing_plugin());
  tessora::run_shell(std::move(shell),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
