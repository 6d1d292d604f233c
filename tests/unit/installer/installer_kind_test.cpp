/*
 * Checks that the installer kind is read from the leading bytes of a package, and that the update
 * folder and installer file names are built from the product and version. The cases show that
 * detection needs the whole signature, still finds the zip signature after a short prefix, is
 * case-sensitive, and yields nullopt for anything else, including empty input.
 */
#include "installer/installer_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::installer {
namespace {

TEST(DetectInstallerKind, FromTheFirstBytes) {
  using K = InstallerKind;
  const struct {
    std::string bytes;
    std::optional<InstallerKind> kind;
  } cases[] = {
      {std::string("PK\x03\x04", 4), K::kZip},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), K::kZip},
      {std::string("PK\x07\x08", 4), K::kZip},
      {std::string("PK00PK\x03\x04", 8), K::kZip},
      {std::string("PK\x03", 3), std::nullopt},
      {std::string("PK\x01\x02", 4), std::nullopt},
      {std::string("PK00PK\x03", 7), std::nullopt},
      {"MZ", K::kNsis},
      {"MZ\x90\x00 rest", K::kNsis},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest", K::kMsi},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), std::nullopt},
      {"M", std::nullopt},
      {"", std::nullopt},
      {"#!/bin/sh\n", std::nullopt},
      {"mz", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(detect_installer_kind(bytes), c.kind) << testing::PrintToString(c.bytes);
  }
}

// Names join the product, the version and a fixed suffix with hyphens. The extension follows the
// kind, and the version is used as given, even when it holds its own hyphens and dots.
TEST(InstallerNames, FolderAndFile) {
  EXPECT_EQ(update_folder_prefix("Tessora", "1.2.3"), "Tessora-1.2.3-updater-");
  EXPECT_EQ(installer_file_name("Tessora", "1.2.3", InstallerKind::kNsis),
            "Tessora-1.2.3-installer.exe");
  EXPECT_EQ(installer_file_name("Tessora", "2.0.0-rc.1", InstallerKind::kMsi),
            "Tessora-2.0.0-rc.1-installer.msi");
}

}  // namespace
}  // namespace tessora::installer
