/*
 * Maps a command name to one of the program's three commands and runs that command as a task on
 * the app's task runtime. Lookup is a linear scan of a fixed table. route_command reads the app
 * from the call, then moves the call into the task, where the chosen command answers it.
 */
#include "shell/commands/route_command.hpp"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "core/no_unwind.hpp"
#include "runtime/task_runtime.hpp"

namespace tessora {
namespace {

constexpr std::array<NamedCommand, 3> kCommands{{
    {"capture_window", ProgramCommand::CaptureWindow},
    {"install_update_and_restart", ProgramCommand::InstallUpdateAndRestart},
    {"check_for_update", ProgramCommand::CheckForUpdate},
}};

}  // namespace

std::optional<ProgramCommand> find_command(std::span<const NamedCommand> table,
                                           std::string_view name) {
  for (const auto& entry : table) {
    // A name of another length never matches, so only names of the same length are read.
    if (entry.name.size() != name.size()) continue;
    // Bytes are compared only once the sizes match, so memcmp never reads past either view.
    if (std::memcmp(entry.name.data(), name.data(), name.size()) == 0) return entry.command;
  }
  return std::nullopt;
}

std::optional<ProgramCommand> match_command_name(std::string_view name) {
  return find_command(kCommands, name);
}

bool route_command(CommandCall call) {
  const auto command = match_command_name(call.command_name());
  // An unknown name is declined here and never queued.
  if (!command) {
    std::move(call).decline();
    return false;
  }
  const ShellApp app = call.take_app_argument();
  auto task = [command = *command, call = std::move(call)]() mutable {
    // A command that throws answers its call with the failure; the runtime's worker goes on.
    const CommandReply reply = call.reply();
    const std::string name = call.command_name();
    run_answering_failures(
        name, [&reply](std::string failure) { reply.send_result(Err{std::move(failure)}); },
        [&] {
          switch (command) {
            case ProgramCommand::CaptureWindow:
              capture_window(std::move(call));
              break;
            case ProgramCommand::InstallUpdateAndRestart:
              install_update_and_restart(std::move(call));
              break;
            case ProgramCommand::CheckForUpdate:
              check_for_update(std::move(call));
              break;
          }
        });
  };
  // Returns as soon as the task is queued; the reply comes later, from the task.
  app->task_runtime().start_task(std::move(task));
  return true;
}

}  // namespace tessora
