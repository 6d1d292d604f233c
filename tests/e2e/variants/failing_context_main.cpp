// The program with a remote origin pattern that cannot compile, so its context fails to build.
#include "config/app_context.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"

int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&tessora::setup_app);
  tessora::AppContextInputs inputs = tessora::default_app_context_inputs();
  inputs.remote_origins = {"no-scheme-here"};
  tessora::run_shell(std::move(shell), tessora::create_shell_context_or_exit(inputs));
}
