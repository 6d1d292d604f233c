#include "shell/commands/command_frame.hpp"
#include "shell/commands/route_command.hpp"
#include "shell/commands/update_info.hpp"

namespace tessora {

void check_for_update(CommandCall call, const UpdaterTestHooks& test_hooks) {
  run_in_command_frame(std::move(call), "check_for_update",
                       [&test_hooks](const ShellApp& app) -> CommandResult {
                         auto client = update_client(app);
                         if (!client) return Err{client.error().describe()};
                         client->set_test_hooks(test_hooks);
                         auto found = client->find_update();
                         if (!found) return Err{found.error().describe()};
                         if (!found.value()) return to_json_bytes(std::nullopt);
                         const AvailableUpdate& update = *found.value();
                         return to_json_bytes(UpdateInfo{true, update.version,
                                                         update.current_version, update.body});
                       });
}

}  // namespace tessora
