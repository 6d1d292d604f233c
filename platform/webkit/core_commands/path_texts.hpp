// Path texts on this platform ("/" separated), worked out from the text alone: nothing here
// looks at the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "webkit/core_commands/core_host.hpp"

namespace tessora::path_text {

bool is_absolute(std::string_view path);
// Drops empty and "." components and folds "name/.." pairs; "" becomes ".".
std::string normalize(std::string_view path);
// The parts joined with "/" and normalised; an absolute part later in the list does not reset
// the result.
std::string join(const std::vector<std::string>& parts);
// The parts resolved from the last one backwards until one is absolute, then from `working`.
std::string resolve(const std::vector<std::string>& parts, std::string_view working);
Result<std::string> dirname(std::string_view path);
Result<std::string> basename(std::string_view path);
// The extension without its dot ("txt"); a leading dot alone ("/.bashrc") is no extension.
Result<std::string> extname(std::string_view path);

// The folder that `name` ("home", "appData", …) stands for, or why there is none.
Result<std::string> known_folder(const KnownFolders& folders, std::string_view name);
// `relative` inside the folder `name`; refused when it is absolute or climbs out of it.
Result<std::string> inside_known_folder(const KnownFolders& folders, std::string_view name,
                                        std::string_view relative);
// The folders that belong to the application itself: its config, data, cache and log folders
// and the program's own folder.
std::vector<std::string> application_folders(const KnownFolders& folders);

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates): a folder's name on disk need
// not be, and a page only takes text that is.
bool is_utf8(std::string_view text);

}  // namespace tessora::path_text
