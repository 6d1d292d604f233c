/*
 * Expands a permission reference into the flat list of permissions it stands for, recursing
 * through permission sets across manifests. split_reference decides which manifest a reference
 * targets. expand_into looks the identifier up first as a set ("default" meaning the default set),
 * then as a plain permission, and appends to one shared vector in member order. expand_reference
 * starts at depth 0 and returns either the whole list or the first error.
 */
#include "permissions/permission_model.hpp"

namespace tessora {
namespace {

// Deep enough for any real manifest, and a guard against a set that leads back to itself.
constexpr int kMaxSetDepth = 32;

Result<void, std::string> expand_into(const ManifestMap& manifests, std::string_view reference,
                                      std::string_view current_manifest, int depth,
                                      std::vector<ExpandedPermission>& out) {
  // A cycle A→B→A fails once the depth passes 32, but so would a deeper chain that is not cyclic,
  // under the same message.
  if (depth > kMaxSetDepth) {
    return Err{"permission set reference \"" + std::string(reference) + "\" is cyclic"};
  }
  // The split is at the last colon: "a:b:c" gives manifest "a:b" and identifier "c".
  const PermissionReference ref = split_reference(reference, current_manifest);
  const PermissionManifest* manifest = manifests.find(ref.manifest_key);
  if (manifest == nullptr) {
    return Err{"unknown permission manifest \"" + ref.manifest_key + "\" in \"" +
               std::string(reference) + "\""};
  }
  const PermissionSet* set = nullptr;
  // Without a default set, "default" falls through to a plain permission of that name.
  if (ref.identifier == "default") {
    if (manifest->default_set) set = &*manifest->default_set;
  } else if (auto it = manifest->permission_sets.find(ref.identifier);
             it != manifest->permission_sets.end()) {
    set = &it->second;
  }
  if (set != nullptr) {
    for (const auto& member : set->members) {
      // Members without a colon resolve in this set's manifest, not in the caller's.
      auto expanded = expand_into(manifests, member, ref.manifest_key, depth + 1, out);
      // `out` keeps the partial entries; expand_reference drops them on error.
      if (!expanded) return expanded;
    }
    return {};
  }
  if (auto it = manifest->permissions.find(ref.identifier); it != manifest->permissions.end()) {
    // The pointer points into `manifests`. A permission reached through two sets appears twice.
    out.push_back({ref.manifest_key, &it->second});
    return {};
  }
  return Err{"unknown permission \"" + std::string(reference) + "\""};
}

}  // namespace

PermissionReference split_reference(std::string_view reference, std::string_view current_manifest) {
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) {
    return {std::string(current_manifest), std::string(reference)};
  }
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

Result<std::vector<ExpandedPermission>, std::string> expand_reference(
    const ManifestMap& manifests, std::string_view reference, std::string_view current_manifest) {
  std::vector<ExpandedPermission> out;
  auto done = expand_into(manifests, reference, current_manifest, 0, out);
  if (!done) return Err{std::move(done).error()};
  return out;
}

}  // namespace tessora
