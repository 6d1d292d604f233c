/*
 * Answers every capture_window call with an error, since capture exists only on macOS.
 */
#include "shell/commands/command_frame.hpp"
#include "shell/commands/route_command.hpp"

namespace tessora {

void capture_window(CommandCall call) {
  run_in_command_frame(std::move(call), [](const ShellApp&) -> CommandResult {
    return Err{std::string("capture_window is only implemented on macOS")};
  });
}

}  // namespace tessora
