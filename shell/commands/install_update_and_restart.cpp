#include <memory>

#include "shell/commands/command_frame.hpp"
#include "updater/download_progress.hpp"
#include "shell/commands/route_command.hpp"

namespace tessora {
namespace {

// Verifies the package and hands it to the installer; on success the process ends here.
void verify_and_hand_over(const ShellApp& app, const CommandReply& reply,
                          const AvailableUpdate& update, const DownloadedPackage& package) {
  auto fail = [&reply](const UpdateError& error) { reply.send_result(Err{error.describe()}); };
  if (auto verified = update.check_signature(package); !verified) return fail(verified.error());
  if (auto handed = update.run_installer(package.bytes()); !handed) return fail(handed.error());
  // Only reached where the hand-over leaves the process running.
  app->restart_program();
}

}  // namespace

void install_update_and_restart(CommandCall call, const UpdaterTestHooks& test_hooks) {
  start_in_command_frame(
      std::move(call),
      [&test_hooks](const ShellApp& app, const CommandReply& reply) {
        auto client = update_client(app);
        if (!client) return reply.send_result(Err{client.error().describe()});
        client->set_test_hooks(test_hooks);

        // Always asked afresh: a release that appeared or went away since the page's check
        // counts.
        client->find_update(app->task_runtime(), [app, reply](FoundUpdate found) {
          if (!found) return reply.send_result(Err{found.error().describe()});
          if (!found.value()) return reply.send_result(Err{std::string("no update available")});
          auto update = std::make_shared<const AvailableUpdate>(std::move(*found.value()));
          update->fetch_package(
              app->task_runtime(), progress_publisher(app),
              [app, reply, update](Result<DownloadedPackage, UpdateError> package) {
                if (!package) return reply.send_result(Err{package.error().describe()});
                verify_and_hand_over(app, reply, *update, package.value());
              });
        });
      });
}

}  // namespace tessora
