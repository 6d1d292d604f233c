// The shell's context made from the program's compiled-in configuration.
#pragma once

#include "webkit/shell_context.hpp"

namespace tessora {

// Builds the context; on a failure it reports on standard error and ends the process with 101.
ShellContext create_shell_context_or_exit();

}  // namespace tessora
