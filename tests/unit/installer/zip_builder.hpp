// Real zip archives for the hand-over tests, written with libzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessora::installer::testing {

struct ZipEntry {
  // The kinds past kSymlink are special files: their entries carry the file type only.
  enum class Type { kFile, kFolder, kSymlink, kFifo, kCharDevice, kBlockDevice, kSocket };
  std::string name;
  std::string content;  // for a link: its target
  Type type = Type::kFile;
};

// Writes the entries into a zip file at `path` and returns the archive's bytes.
std::vector<std::uint8_t> make_zip(const std::filesystem::path& path,
                                   const std::vector<ZipEntry>& entries);

}  // namespace tessora::installer::testing
