/*
 * Turns the manifest data rows into a map of permission manifests keyed by group. Each ordinary
 * group gets one allow- and one deny- permission per command plus a "default" set; the program's
 * manifest gets only allow- permissions and its own named set; "core" gets only a default set.
 */
#include "config/manifests.hpp"

#include <algorithm>

#include "config/manifest_data.hpp"

namespace tessora::config {
namespace {

Permission command_permission(std::string identifier, std::string_view command, bool allow) {
  Permission p;
  p.identifier = std::move(identifier);
  (allow ? p.allowed_commands : p.denied_commands).emplace_back(command);
  return p;
}

PermissionSet make_set(std::string identifier, std::span<const std::string_view> members) {
  PermissionSet set;
  set.identifier = std::move(identifier);
  set.description = "";
  set.members.reserve(members.size());
  for (auto member : members) set.members.emplace_back(member);
  return set;
}

PermissionManifest group_manifest(const GroupManifestData& data) {
  PermissionManifest manifest;
  manifest.default_set = make_set("default", data.default_members);
  // All allow- permissions are inserted before any deny- ones, and the first letter of the prefix
  // picks which list receives the command.
  for (const char* prefix : {"allow-", "deny-"}) {
    const bool allow = prefix[0] == 'a';
    for (auto command : data.commands) {
      // For example "check_for_update" with "allow-" becomes "allow-check-for-update".
      std::string id = prefix + permission_suffix(command);
      manifest.insert_permission(id, command_permission(id, command, allow));
    }
  }
  return manifest;
}

PermissionManifest app_manifest() {
  PermissionManifest manifest;
  for (auto command : kAppCommands) {
    std::string id = "allow-" + permission_suffix(command);
    manifest.insert_permission(id, command_permission(id, command, true));
  }
  // member_views point into set_members, so set_members must stay alive until make_set has read
  // every view.
  std::string set_members[std::size(kAppCommands)];
  std::string_view member_views[std::size(kAppCommands)];
  for (std::size_t i = 0; i < std::size(kAppCommands); ++i) {
    set_members[i] = "allow-" + permission_suffix(kAppCommands[i]);
    member_views[i] = set_members[i];
  }
  manifest.insert_permission_set(std::string(kAppCommandsSet),
                                 make_set(std::string(kAppCommandsSet), member_views));
  return manifest;
}

}  // namespace

std::string permission_suffix(std::string_view command) {
  std::string out(command);
  // Every underscore becomes a hyphen; all other characters stay as they are.
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

ManifestMap build_manifest_map() {
  ManifestMap map;
  // Manifests are inserted in this order: the program's own, then "core", then each group in the
  // data's key order.
  map.insert(std::string(kAppManifestKey), app_manifest());

  PermissionManifest core;
  core.default_set = make_set("default", core_default_members());
  map.insert(std::string(kCoreManifestKey), std::move(core));

  for (const auto& group : group_manifest_data()) {
    map.insert(std::string(group.key), group_manifest(group));
  }
  return map;
}

}  // namespace tessora::config
