// The shell's context made from the program's compiled-in configuration.
#pragma once

#include "config/app_context.hpp"
#include "webkit/shell_context.hpp"

namespace tessora {

// Builds the context from the configuration and `inputs` (default_app_context_inputs() for the
// program); on a failure it reports on standard error and ends the process with
// kStartupFailureStatus.
ShellContext create_shell_context_or_exit(const AppContextInputs& inputs);

}  // namespace tessora
