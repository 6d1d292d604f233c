/*
 * Looks up an available update on the task runtime and answers the page with JSON: the update's
 * details, null when there is none, or the error's description.
 */
#include "shell/commands/command_frame.hpp"
#include "shell/commands/route_command.hpp"
#include "shell/commands/update_info.hpp"

namespace tessora {
namespace {

CommandResult answer_of(const FoundUpdate& found) {
  if (!found) return Err{found.error().describe()};
  // An empty lookup result is answered with "null", not with an error.
  if (!found.value()) return to_json_bytes(std::nullopt);
  const AvailableUpdate& update = *found.value();
  return to_json_bytes(UpdateInfo{true, update.version, update.current_version, update.body});
}

}  // namespace

void check_for_update(CommandCall call) {
  start_in_command_frame(std::move(call), [](const ShellApp& app, const CommandReply& reply) {
    auto client = update_client(app);
    // A missing update client ends the command, with its error as the single reply.
    if (!client) return reply.send_result(Err{client.error().describe()});
    // The release is released as soon as the answer is made.
    client->find_update(app->task_runtime(),
                        [reply](FoundUpdate found) { reply.send_result(answer_of(found)); });
  });
}

}  // namespace tessora
