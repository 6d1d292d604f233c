// A program whose start-up hook fails before it makes anything.
#include "config/app_context.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"

namespace {

tessora::Result<void> failing_setup(const tessora::ShellApp&) {
  return tessora::Err{std::string("injected start-up failure")};
}

}  // namespace

int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&failing_setup);
  tessora::run_shell(std::move(shell),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
