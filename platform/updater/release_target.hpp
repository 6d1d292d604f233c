// The release target of this shell. It stays the product's on every build, so the endpoint path
// and the platform keys are the same wherever the shell is built.
#pragma once

#include <array>
#include <string_view>

namespace tessora::release_target {

inline constexpr std::string_view kOperatingSystem = "windows";
inline constexpr std::string_view kArchitecture = "x86_64";
inline constexpr std::string_view kInstallerKind = "nsis";

// Tried in this order: with the installer kind first, then without.
inline constexpr std::array<std::string_view, 2> kPlatformKeys = {"windows-x86_64-nsis",
                                                                  "windows-x86_64"};

}  // namespace tessora::release_target
