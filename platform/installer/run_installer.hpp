// The hand-over of a verified update package to its installer, which replaces this build and
// starts the new one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/leave_process.hpp"
#include "core/result.hpp"
#include "installer/command_line.hpp"
#include "tessora/deployment.hpp"

namespace tessora::installer {

struct HandOverSettings {
  std::string product_name;
  std::string version;  // the release's version
  InstallMode install_mode = InstallMode::kPassive;
  std::vector<std::string> installer_arguments;  // appended to the installer's parameters
  std::vector<std::string> program_arguments;    // the shell's own, without the program path
  bool relaunch = true;
  std::function<void()> pre_exit;  // run just before the installer starts
  std::string installer_runner = std::string(deployment::kInstallerRunner);
  std::function<void(int)> exit_process = leave_process;
};

// Writes `package` (an executable installer, a Windows Installer package, or a zip archive holding
// one) into a new folder under the user's temporary folder, runs the pre-exit hook, starts the
// installer and ends the process with code 0. Returns only on failure, or when `exit_process`
// returns.
Result<void, std::string> run_installer(const HandOverSettings& settings,
                                        std::span<const std::uint8_t> package);

}  // namespace tessora::installer
