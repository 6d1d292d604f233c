// Where the system webview runtime is looked for when the configuration ships a fixed runtime.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessora {

inline constexpr std::string_view kFixedRuntimeVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// The variable's value: the running executable's folder joined with the configured folder.
// Nothing when no fixed runtime is configured, or when the executable's path or folder is unknown.
std::optional<std::string> fixed_runtime_variable_value(
    const std::optional<std::string>& fixed_runtime_folder,
    const std::optional<std::string>& executable_path);

}  // namespace tessora
