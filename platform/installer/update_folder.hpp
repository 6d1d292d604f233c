// Where a hand-over puts the installer: a fresh folder of its own in the user's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace tessora::installer {

// "$TMPDIR", or "/tmp" when it is unset or empty.
std::filesystem::path user_temp_folder();

// Creates "<temp_root>/<product>-<version>-updater-XXXXXX" (six random letters or digits),
// readable only by the user. Names that would reach outside `temp_root` are refused.
Result<std::filesystem::path> create_update_folder(const std::filesystem::path& temp_root,
                                                   std::string_view product_name,
                                                   std::string_view version);

// Writes `bytes` into the new file `path` (which must not exist yet), executable by the user. A
// partly written file is removed again.
Result<void> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tessora::installer
