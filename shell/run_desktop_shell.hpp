// From the process entry to the running event loop.
#pragma once

#include "webkit/shell_app_builder.hpp"
#include "webkit/shell_context.hpp"

namespace tessora {

// The shell as the program assembles it: its five plugins and its command router, with `hook` as
// the start-up hook.
ShellAppBuilder program_shell(StartupHook hook);

// Runs `shell` on `context`. Never returns: the shell ends the process with its loop's status,
// every failure with kStartupFailureStatus.
[[noreturn]] void run_shell(ShellAppBuilder shell, ShellContext context);

// The program: its shell with setup_app, on its compiled-in configuration.
[[noreturn]] void run_desktop_shell();

}  // namespace tessora
