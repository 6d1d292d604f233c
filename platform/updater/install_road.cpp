/*
 * Carries a found release from download through the signature check to the installer. The handler
 * given to fetch_verified_package receives a package only when its signature held.
 */
#include "updater/install_road.hpp"

#include <utility>

#include "updater/download_progress.hpp"

namespace tessora {

void fetch_verified_package(const ShellApp& app, std::shared_ptr<const AvailableUpdate> update,
                            VerifiedPackageHandler done) {
  // Bound before the lambda takes `update`. The lambda's shared pointer keeps the release alive
  // until the download reports back.
  const AvailableUpdate& release = *update;
  release.fetch_package(app->task_runtime(), progress_publisher(app),
                        [update = std::move(update),
                         done = std::move(done)](Result<DownloadedPackage, UpdateError> fetched) {
                          if (!fetched) return done(std::move(fetched));
                          // On a bad signature, the downloaded bytes are dropped with `fetched`
                          // and only the error reaches `done`.
                          if (auto verified = update->check_signature(fetched.value()); !verified) {
                            return done(Err{std::move(verified).error()});
                          }
                          done(std::move(fetched));
                        });
}

Result<void, UpdateError> hand_over_to_installer(const ShellApp& app, const AvailableUpdate& update,
                                                 const DownloadedPackage& package) {
  if (auto handed = update.run_installer(package.bytes()); !handed) return handed;
  // Only reached where the hand-over leaves the process running.
  app->restart_program();
  return {};
}

}  // namespace tessora
