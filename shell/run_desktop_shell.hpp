// From the process entry to the running event loop.
#pragma once

namespace tessora {

// Never returns: the shell ends the process with its loop's status, every failure with 101.
[[noreturn]] void run_desktop_shell();

}  // namespace tessora
