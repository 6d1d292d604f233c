#include <memory>

#include "shell/commands/command_frame.hpp"
#include "shell/commands/route_command.hpp"
#include "updater/install_road.hpp"

namespace tessora {

void install_update_and_restart(CommandCall call) {
  start_in_command_frame(std::move(call), [](const ShellApp& app, const CommandReply& reply) {
    auto client = update_client(app);
    if (!client) return reply.send_result(Err{client.error().describe()});

    // Always asked afresh: a release that appeared or went away since the page's check counts.
    client->find_update(app->task_runtime(), [app, reply](FoundUpdate found) {
      if (!found) return reply.send_result(Err{found.error().describe()});
      if (!found.value()) return reply.send_result(Err{std::string("no update available")});
      auto update = std::make_shared<const AvailableUpdate>(std::move(*found.value()));
      fetch_verified_package(
          app, update, [app, reply, update](Result<DownloadedPackage, UpdateError> package) {
            if (!package) return reply.send_result(Err{package.error().describe()});
            // On success the process ends here, or restarts: no answer is sent.
            if (auto handed = hand_over_to_installer(app, *update, package.value()); !handed) {
              reply.send_result(Err{handed.error().describe()});
            }
          });
    });
  });
}

}  // namespace tessora
