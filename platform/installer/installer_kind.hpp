// What kind of installer an update package is, told from its first bytes, and the names the
// hand-over gives to what it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::installer {

enum class InstallerKind {
  kZip,   // an archive holding the installer
  kNsis,  // an executable installer
  kMsi,   // a Windows Installer package
};

inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";

// The kind, or nothing when the package is of no known kind.
std::optional<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> package);

// "<product>-<version>-updater-": the temporary folder's name before its six random characters.
std::string update_folder_prefix(std::string_view product_name, std::string_view version);

// "<product>-<version>-installer.exe" or ".msi" (no name for an archive: it is unpacked instead).
std::string installer_file_name(std::string_view product_name, std::string_view version,
                                InstallerKind kind);

}  // namespace tessora::installer
