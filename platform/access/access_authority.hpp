// The permission manifests and the command-access table, joined for the shell's access checks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/command_access_table.hpp"
#include "permissions/permission_model.hpp"

namespace tessora {

// Scope values of one command or of the global scopes, decoded when first read.
struct DecodedScopes {
  std::vector<ScopeValue> allowed;
  std::vector<ScopeValue> denied;
};

struct GlobalScopeCache {
  std::mutex lock;
  std::map<std::string, DecodedScopes, std::less<>> scopes;
};

class AccessAuthority {
 public:
  // One empty cache entry per command-scope key of the table, and an empty global cache.
  static AccessAuthority create(ManifestMap manifests, CommandAccessTable table);

  const ManifestMap& manifests() const { return manifests_; }
  const CommandAccessTable& table() const { return table_; }
  const std::map<std::uint64_t, DecodedScopes>& command_scope_cache() const {
    return command_scope_cache_;
  }
  GlobalScopeCache& global_scope_cache() const { return *global_scope_cache_; }

 private:
  AccessAuthority(ManifestMap manifests, CommandAccessTable table,
                  std::map<std::uint64_t, DecodedScopes> command_scope_cache)
      : manifests_(std::move(manifests)),
        table_(std::move(table)),
        command_scope_cache_(std::move(command_scope_cache)),
        global_scope_cache_(std::make_unique<GlobalScopeCache>()) {}

  ManifestMap manifests_;
  CommandAccessTable table_;
  std::map<std::uint64_t, DecodedScopes> command_scope_cache_;
  std::unique_ptr<GlobalScopeCache> global_scope_cache_;
};

}  // namespace tessora
