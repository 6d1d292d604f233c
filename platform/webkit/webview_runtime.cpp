/*
 * Builds the folder where the fixed webview runtime is looked for, next to the running executable.
 */
#include "webview_runtime.hpp"

#include <filesystem>

namespace tessora {

std::optional<std::string> fixed_runtime_variable_value(
    const std::optional<std::string>& fixed_runtime_folder,
    const std::optional<std::string>& executable_path) {
  if (!fixed_runtime_folder || !executable_path) return std::nullopt;
  std::filesystem::path folder = std::filesystem::path(*executable_path).parent_path();
  // A bare file name such as "app" has no parent, so no folder is returned.
  if (folder.empty()) return std::nullopt;
  return (folder / *fixed_runtime_folder).string();
}

}  // namespace tessora
