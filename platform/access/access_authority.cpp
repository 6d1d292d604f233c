/*
 * Builds an AccessAuthority whose scope cache holds one empty, undecoded entry for every
 * command-scope key of the table.
 */
#include "access/access_authority.hpp"

namespace tessora {

AccessAuthority AccessAuthority::create(ManifestMap manifests, CommandAccessTable table) {
  std::map<std::uint64_t, DecodedScopes> cache;
  for (const auto& [key, value] : table.command_scopes()) cache.emplace(key, DecodedScopes{});
  return AccessAuthority(std::move(manifests), std::move(table), std::move(cache));
}

}  // namespace tessora
