// The program on a machine that refuses the context's thread: the system refuses the next 8 MiB
// thread start of the main thread, which is the context's, as a machine short of memory would.
#include "config/app_context.hpp"
#include "refuse_threads.hpp"
#include "shell/program_context.hpp"
#include "shell/run_desktop_shell.hpp"
#include "shell/setup_app.hpp"

int main() {
  tessora::ShellAppBuilder shell = tessora::program_shell(&tessora::setup_app);
  tessora::e2e::refuse_new_thread_stacks();
  tessora::run_shell(std::move(shell),
                     tessora::create_shell_context_or_exit(tessora::default_app_context_inputs()));
}
