// One store file of the store plugin: a JSON object of key → value kept in memory and written
// back atomically, so a crash never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessora {

// A store name as a page gives it ("settings.json", "sub/x.json") must stay inside the store
// folder: no absolute paths, no "..", no empty segments. Yields the file's path.
Result<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& folder,
                                                           std::string_view name);

// Reads a store file: an absent file is an empty store; a file that is not a JSON object is
// damaged and reported, never treated as empty (that would lose its data on the next save).
Result<nlohmann::json, std::string> read_store_file(const std::filesystem::path& file);

// Writes through a temporary file in the same folder, flushed to disk, then renamed over the
// old file.
Result<void, std::string> write_store_file(const std::filesystem::path& file,
                                           const nlohmann::json& entries);

}  // namespace tessora
