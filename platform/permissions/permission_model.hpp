// Permissions, permission sets and manifests: what a page may be granted, by command group.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tessora {

struct Permission {
  std::optional<std::uint64_t> version;  // never 0 when present
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // references: "id" or "<manifest key>:<id>"
};

// std::map over std::string orders keys by unsigned byte comparison, as the manifests require.
// An insert under a present key keeps the key's place and hands the old value back.
template <class Value>
std::optional<Value> insert_or_replace(std::map<std::string, Value>& map, std::string key,
                                       Value value) {
  auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
  if (inserted) return std::nullopt;
  std::optional<Value> old(std::move(it->second));
  it->second = std::move(value);
  return old;
}

struct PermissionManifest {
  std::optional<PermissionSet> default_set;  // identifier "default" when present
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;

  std::optional<Permission> insert_permission(std::string identifier, Permission permission) {
    return insert_or_replace(permissions, std::move(identifier), std::move(permission));
  }
  std::optional<PermissionSet> insert_permission_set(std::string identifier, PermissionSet set) {
    return insert_or_replace(permission_sets, std::move(identifier), std::move(set));
  }
};

class ManifestMap {
 public:
  std::optional<PermissionManifest> insert(std::string key, PermissionManifest manifest) {
    return insert_or_replace(manifests_, std::move(key), std::move(manifest));
  }
  const PermissionManifest* find(std::string_view key) const {
    auto it = manifests_.find(std::string(key));
    return it == manifests_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return manifests_.size(); }
  auto begin() const { return manifests_.begin(); }
  auto end() const { return manifests_.end(); }

 private:
  std::map<std::string, PermissionManifest> manifests_;
};

// A reference split at its last colon; without a colon it names an item of `current_manifest`.
struct PermissionReference {
  std::string manifest_key;
  std::string identifier;
};
PermissionReference split_reference(std::string_view reference, std::string_view current_manifest);

struct ExpandedPermission {
  std::string manifest_key;  // the manifest the permission belongs to
  const Permission* permission;
};

// The permissions a reference stands for, in order: a set expands to its members recursively,
// "default" names the manifest's default set. Errors name the reference that cannot be found.
Result<std::vector<ExpandedPermission>, std::string> expand_reference(
    const ManifestMap& manifests, std::string_view reference, std::string_view current_manifest);

}  // namespace tessora
