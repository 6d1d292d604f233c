// Whole-file reads and writes for test set-up; both throw when the file cannot be used.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessora::testing {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// Standard base64 with padding, as the update configuration and release records carry keys and
// signatures.
std::string base64_of(std::string_view bytes);

}  // namespace tessora::testing
