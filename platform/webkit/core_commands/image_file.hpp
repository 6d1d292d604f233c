// The files that image/from_path may read: regular files inside the application's own folders,
// after links are followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "webkit/core_commands/core_host.hpp"

namespace tessora {

// The largest image file read, and the longest path text taken.
inline constexpr std::uint64_t kLargestImageFile = 16 * 1024 * 1024;
inline constexpr std::size_t kLongestPath = 32 * 1024;

// Decided from the text alone, before the file system is asked anything, so that a path outside
// the application's folders gets the same answer whether or not it exists. Yields the path made
// absolute (against the working folder) and normalised.
Result<std::string> confine_image_path(const KnownFolders& folders, const std::string& path);

// Reads a confined path: its real location (links followed) must still be inside the folders, and
// it must be a regular file of at most kLargestImageFile bytes. Never waits on a pipe or a device.
// `shown` is the path as the page gave it, for the error texts.
Result<std::vector<std::uint8_t>> read_confined_file(const KnownFolders& folders,
                                                     const std::string& confined,
                                                     const std::string& shown);

}  // namespace tessora
