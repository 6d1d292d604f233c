// The end of the process while other threads may still run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tessora {

// The status of a run that failed: its context, start-up hook or main window could not be made,
// the shell could not be built, or a restart could not start the program again.
inline constexpr int kStartupFailureStatus = 101;

// Ends the process with `status` once what the program wrote to its standard streams is out.
// The process-lived transfer thread, the task runtime's workers and the toolkit's own threads may
// still be at work: a normal exit would run static destructors and the libraries' exit handlers
// (libcrypto frees its locks) under their feet and crash the ending process. Nothing of the
// program waits for such a clean-up: store files are replaced whole by rename, and the web
// processes end on their own when the connection to this one closes.
[[noreturn]] inline void leave_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tessora
