/*
 * Hands an update package over to its installer. It detects the package's kind, writes or unpacks
 * it into a fresh update folder, builds the installer command, starts the installer, and then ends
 * the current process. Each step's error text is returned unchanged, and no later step runs after
 * a failure.
 */
#include "installer/run_installer.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/leave_process.hpp"
#include "installer/installer_kind.hpp"
#include "installer/start_installer.hpp"
#include "installer/update_folder.hpp"
#include "installer/zip_unpack.hpp"

namespace tessora::installer {
namespace {

std::optional<std::string> system_root() {
  const char* value = std::getenv("SYSTEMROOT");
  // When the variable is unset, this gives nothing, and the Windows Installer is then started by
  // its bare program name.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

struct WrittenInstaller {
  std::filesystem::path path;
  InstallerKind kind;
  bool remove_on_failure;  // files written whole are taken back; unpacked archives stay
};

Result<WrittenInstaller> write_installer(const HandOverSettings& settings,
                                         std::span<const std::uint8_t> package, InstallerKind kind,
                                         const std::filesystem::path& folder) {
  if (kind != InstallerKind::kZip) {
    const auto path = folder / installer_file_name(settings.product_name, settings.version, kind);
    if (auto written = write_new_file(path, package); !written.ok()) {
      return Err{std::move(written).error()};
    }
    return WrittenInstaller{path, kind, true};
  }
  if (auto unpacked = unpack_zip(package, folder); !unpacked.ok()) {
    return Err{std::move(unpacked).error()};
  }
  const auto chosen = choose_unpacked_installer(folder);
  // An archive holding no installer that the chooser accepts fails with the binary-not-found text.
  if (!chosen) return Err{std::string(kBinaryNotFound)};
  // Unpacked files carry no execute right; the installer needs it when it is started directly.
  std::error_code error;
  // A failure to add the right is not treated as an error here.
  std::filesystem::permissions(chosen->path, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add, error);
  return WrittenInstaller{chosen->path, chosen->kind, false};
}

}  // namespace

Result<void, std::string> run_installer(const HandOverSettings& settings,
                                        std::span<const std::uint8_t> package) {
  const auto kind = detect_installer_kind(package);
  if (!kind) return Err{std::string(kInvalidBinaryFormat)};

  auto folder = create_update_folder(user_temp_folder(), settings.product_name, settings.version);
  if (!folder.ok()) return Err{std::move(folder).error()};

  auto installer = write_installer(settings, package, *kind, *folder);
  if (!installer.ok()) return Err{std::move(installer).error()};

  // `pre_exit` runs before the installer starts and is not undone when the start fails.
  if (settings.pre_exit) settings.pre_exit();

  const CommandOptions options{settings.install_mode, settings.relaunch, settings.program_arguments,
                               settings.installer_arguments};
  const InstallerCommand command =
      installer->kind == InstallerKind::kMsi
          ? msi_command(installer->path.string(), options, system_root())
          : nsis_command(installer->path.string(), options);

  auto started =
      start_installer(settings.installer_runner, command.program, command.parameter_text());
  if (!started.ok()) {
    // Only a file written whole is removed; the update folder and any unpacked archive stay
    // behind.
    if (installer->remove_on_failure) {
      std::error_code ignored;
      std::filesystem::remove(installer->path, ignored);
    }
    return Err{std::move(started).error()};
  }

  // The installer already runs on its own; the webview and the runtime's workers are still busy.
  if (settings.exit_process) {
    settings.exit_process(0);
  } else {
    leave_process(0);
  }
  return {};
}

}  // namespace tessora::installer
