// The road of a found release to its installer, one for the program's update command and the
// updater plugin alike: the package downloaded with one progress event per chunk, its signature
// proven, then handed over. Both callers therefore share their error texts and events.
#pragma once

#include <functional>
#include <memory>

#include "app/shell_app.hpp"
#include "base/result.hpp"
#include "updater/package_receiver.hpp"
#include "updater/update_client.hpp"
#include "updater/update_error.hpp"

namespace tessora {

using VerifiedPackageHandler = std::function<void(Result<DownloadedPackage, UpdateError>)>;

// Downloads `update`'s package, publishing "update-download-progress" to every page per chunk,
// and proves its signature. Returns at once; `done` runs once, as a task of the application's
// runtime, with the package only when its signature holds.
void fetch_verified_package(const ShellApp& app, std::shared_ptr<const AvailableUpdate> update,
                            VerifiedPackageHandler done);

// Hands a verified package to the installer, which ends the process; where the hand-over
// returns instead, the program is restarted. Returns only the hand-over's failure.
Result<void, UpdateError> hand_over_to_installer(const ShellApp& app, const AvailableUpdate& update,
                                                 const DownloadedPackage& package);

}  // namespace tessora
