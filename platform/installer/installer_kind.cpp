/*
 * Tells an update package's kind from its leading bytes, and derives from the product and version
 * the names of the temporary folder and of the written installer.
 */
#include "installer/installer_kind.hpp"

#include <algorithm>
#include <array>

namespace tessora::installer {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  // The size check comes first, so a package shorter than the prefix is never read past its end
  // and simply does not match.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::optional<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> package) {
  constexpr std::array<std::array<std::uint8_t, 4>, 3> zip_headers{{
      {0x50, 0x4B, 0x03, 0x04},  // local file header
      {0x50, 0x4B, 0x05, 0x06},  // end of central directory (empty archive)
      {0x50, 0x4B, 0x07, 0x08},  // spanned archive marker
  }};
  constexpr std::array<std::uint8_t, 8> zip_spanned{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
  constexpr std::array<std::uint8_t, 2> executable{'M', 'Z'};
  constexpr std::array<std::uint8_t, 8> compound_file{0xD0, 0xCF, 0x11, 0xE0,
                                                      0xA1, 0xB1, 0x1A, 0xE1};

  // Archive signatures are tried before the executable one. A package matching none yields
  // nothing, which `run_installer` reports as an invalid format.
  for (const auto& header : zip_headers) {
    if (starts_with(package, header)) return InstallerKind::kZip;
  }
  if (starts_with(package, zip_spanned)) return InstallerKind::kZip;
  if (starts_with(package, executable)) return InstallerKind::kNsis;
  if (starts_with(package, compound_file)) return InstallerKind::kMsi;
  return std::nullopt;
}

// For product "app" and version "1.2.0", this gives "app-1.2.0-updater-".
std::string update_folder_prefix(std::string_view product_name, std::string_view version) {
  return std::string(product_name) + '-' + std::string(version) + "-updater-";
}

std::string installer_file_name(std::string_view product_name, std::string_view version,
                                InstallerKind kind) {
  // Every kind but kMsi, an archive included, gets the "exe" extension.
  const std::string_view extension = kind == InstallerKind::kMsi ? "msi" : "exe";
  return std::string(product_name) + '-' + std::string(version) + "-installer." +
         std::string(extension);
}

}  // namespace tessora::installer
