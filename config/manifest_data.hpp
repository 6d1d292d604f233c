// The permission manifests as data: one row per command group, checkable by eye.
#pragma once

#include <span>
#include <string_view>

namespace tessora::config {

// A command group whose manifest follows the one rule: for each command c there is "allow-k"
// (allows c) and "deny-k" (denies c), k being c with "_" replaced by "-"; the default set lists
// bare "allow-" identifiers.
struct GroupManifestData {
  std::string_view key;
  std::span<const std::string_view> commands;  // in byte order
  std::span<const std::string_view> default_members;
};

// The program's own manifest.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
inline constexpr std::string_view kAppCommandsSet = "app-commands-default";
inline constexpr std::string_view kAppCommands[] = {"check_for_update",
                                                    "install_update_and_restart"};

// "core" governs no command: its default set gathers the core groups' default sets.
inline constexpr std::string_view kCoreManifestKey = "core";
std::span<const std::string_view> core_default_members();

// The core groups (including "core:window") and the plugins, in key order.
std::span<const GroupManifestData> group_manifest_data();

}  // namespace tessora::config
