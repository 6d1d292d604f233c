#include "shell/commands/command_frame.hpp"
#include "shell/commands/download_progress.hpp"
#include "shell/commands/route_command.hpp"

namespace tessora {

void install_update_and_restart(CommandCall call, const UpdaterTestHooks& test_hooks) {
  const std::string_view name = "install_update_and_restart";
  const ShellApp app = call.take_app_argument(name, "app");
  auto fail = [&call](std::string text) { call.reply().send_result(Err{std::move(text)}); };

  auto client = update_client(app);
  if (!client) return fail(client.error().describe());
  client->set_test_hooks(test_hooks);

  // Always asked afresh: a release that appeared or went away since the page's check counts.
  auto found = client->find_update();
  if (!found) return fail(found.error().describe());
  if (!found.value()) return fail("no update available");
  const AvailableUpdate& update = *found.value();

  std::uint64_t downloaded = 0;
  auto package = update.fetch_package([&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    downloaded += chunk;
    // A page that cannot be told does not stop the download.
    [[maybe_unused]] const auto published =
        app->publish_event_to_all(kDownloadProgressEvent, download_progress(downloaded, total));
  });
  if (!package) return fail(package.error().describe());

  if (auto verified = update.check_signature(package.value()); !verified) {
    return fail(verified.error().describe());
  }
  if (auto handed = update.run_installer(package->bytes()); !handed) {
    return fail(handed.error().describe());
  }
  // Only reached where the hand-over leaves the process running.
  app->restart_program();
}

}  // namespace tessora
