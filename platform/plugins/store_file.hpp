// One store file of the store plugin: a JSON object of key → value kept in memory and written
// back atomically, so a crash never leaves a half-written file behind.
//
// Error texts reach the page that called, so they name the store as the page named it and never
// the file's path (that would hand the user's home folder to a remote page); the path is for
// standard error only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessora {

// A store name as a page gives it ("settings.json", "sub/x.json") must stay inside the store
// folder: no absolute paths, no "..", no empty segments. Yields the file's path.
Result<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& folder,
                                                           std::string_view name);

// A store as its file holds it: the text (empty for an absent file) and its entries.
struct StoreContent {
  std::string text;
  nlohmann::json entries;
};

// Reads the store file `file` of the store `name`: an absent file is an empty store; a file that
// is not a JSON object is damaged and reported, never treated as empty (that would lose its data
// on the next save).
Result<StoreContent, std::string> read_store_file(const std::filesystem::path& file,
                                                  std::string_view name);

// The text that a store file holds for `entries`.
std::string store_text(const nlohmann::json& entries);

// The most text a store file holds: far above any page's settings, and it keeps each change (the
// whole store is written again) bounded in time and memory.
inline constexpr std::size_t kLargestStoreText = 32 * 1024 * 1024;

// The error text for a store whose content would be larger than that.
std::string store_too_large(std::string_view name);

// Writes `text` through a temporary file in the same folder, flushed to disk, then renamed over
// the old file. The temporary file stays locked while it is written, so that a clean-up running
// beside the write leaves it alone.
Result<void, std::string> write_store_file(const std::filesystem::path& file, std::string_view name,
                                           const std::string& text);

// Removes, below `folder`, the temporary files that writes of earlier runs left behind when
// they were killed before their rename. A temporary file still being written is kept.
void remove_stale_temporary_files(const std::filesystem::path& folder);

// The size of every file below `folder` that a page could open as a store, links not followed.
std::map<std::filesystem::path, std::uint64_t> measure_store_files(
    const std::filesystem::path& folder);

}  // namespace tessora
