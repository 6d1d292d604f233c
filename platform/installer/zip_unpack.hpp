// Update packages that arrive as a zip archive: unpacked into the update folder, and the installer
// picked from what was unpacked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "installer/installer_kind.hpp"

namespace tessora::installer {

inline constexpr std::string_view kBinaryNotFound =
    "binary for the current target not found in the archive";

// Unpacks every entry of `archive` into `folder`. Entries whose names would leave the folder
// (absolute names, ".." segments) and links or special files are refused before anything is
// written. Fails with the archive texts ("invalid Zip archive: ...", "unsupported Zip archive:
// ...", "provided password is incorrect", "specified file not found in archive", "i/o error") or,
// when writing fails, the system's text.
Result<void> unpack_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder);

struct ChosenInstaller {
  std::filesystem::path path;
  InstallerKind kind;  // kNsis for ".exe", kMsi for ".msi"
};

// The first top-level file of `folder`, in directory-listing order, whose extension is exactly
// "exe" or "msi".
std::optional<ChosenInstaller> choose_unpacked_installer(const std::filesystem::path& folder);

}  // namespace tessora::installer
