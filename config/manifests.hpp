// The sixteen permission manifests of the shell core, the plugins and the program.
#pragma once

#include <string>
#include <string_view>

#include "permissions/permission_model.hpp"

namespace tessora::config {

ManifestMap build_manifest_map();

// "set_visible_on_all_workspaces" → "set-visible-on-all-workspaces".
std::string permission_suffix(std::string_view command);

}  // namespace tessora::config
