// The program and parameters that start an installer so that it updates in place and starts the
// new build again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::installer {

enum class InstallMode {
  kBasicUi,
  kQuiet,
  kPassive,
};

struct InstallerCommand {
  std::string program;
  std::vector<std::string> parameters;

  // The parameters joined by single spaces, the form the start receives.
  std::string parameter_text() const;
};

// One of the program's own arguments, quoted for an executable installer's "/ARGS".
std::string escape_nsis_argument(std::string_view argument);
// One of the program's own arguments, quoted for the Windows Installer's LAUNCHAPPARGS value.
std::string escape_msi_argument(std::string_view argument);

struct CommandOptions {
  InstallMode mode = InstallMode::kPassive;
  bool relaunch = true;
  std::vector<std::string> program_arguments;  // without the program path
  std::vector<std::string> extra_arguments;    // appended unchanged
};

InstallerCommand nsis_command(const std::string& installer_path, const CommandOptions& options);

// `system_root` is the Windows folder ("SYSTEMROOT"), when known.
InstallerCommand msi_command(const std::string& package_path, const CommandOptions& options,
                             const std::optional<std::string>& system_root);

}  // namespace tessora::installer
