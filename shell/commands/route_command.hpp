// The program's command router and its three commands.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/command_call.hpp"
#include "updater/update_client.hpp"

namespace tessora {

enum class ProgramCommand { CaptureWindow, InstallUpdateAndRestart, CheckForUpdate };

struct NamedCommand {
  std::string_view name;
  ProgramCommand command;
};

// The command of exactly that name in `table`: bytes against bytes, case-sensitive, nothing
// trimmed. Lengths are compared first, so only names of the same length are read.
std::optional<ProgramCommand> find_command(std::span<const NamedCommand> table,
                                           std::string_view name);

// The same in the program's own table of three commands.
std::optional<ProgramCommand> match_command_name(std::string_view name);

// Starts the named command as a task on the application's task runtime and answers true at
// once; declines any other name and answers false. Never replies itself and never waits.
bool route_command(CommandCall call);

// The command tasks. Each takes the app argument and sends exactly one reply (none when an
// update hands over to its installer, which ends the process).
void check_for_update(CommandCall call);
void install_update_and_restart(CommandCall call);
void capture_window(CommandCall call);

}  // namespace tessora
