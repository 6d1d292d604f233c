// The one seam where the hand-over leaves the program: the installer is started as a process of
// its own, and the shell does not wait for it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tessora::installer {

// Starts `program` with `parameters` (the whole parameter text, one argument) in a new session,
// in the current folder, with no open files of the shell but the standard ones. When `runner` is
// not empty, the runner is started instead and receives the program and the parameter text as
// its two arguments. A refused start fails with "<system message> (os error <code>)".
Result<void> start_installer(std::string_view runner, const std::string& program,
                             const std::string& parameters);

}  // namespace tessora::installer
