// A program whose main window cannot be built: the shell refuses a window without a label.
#include "config/app_context.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"

namespace {

tessora::Result<void> setup_unlabelled(const tessora::ShellApp& app) {
  tessora::MainWindowContent content = tessora::program_main_window();
  content.label.clear();
  return tessora::setup_app_with(app, content);
}

}  // namespace

int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&setup_unlabelled);
  tessora::run_shell(std::move(shell),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
