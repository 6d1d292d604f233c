// The policy header of an HTML page served from the embedded assets: the configured policy text
// with the page's nonces and script/style hashes added to the directives the configuration lets
// the shell change.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/page_asset_table.hpp"

namespace tessora {

// Asks the configuration whether the shell may add its hashes and nonces to a directive
// ("script-src", "style-src"). An empty filter allows every directive.
using CspDirectiveFilter = std::function<bool(std::string_view directive)>;

// Marker texts that a page may carry where the shell should place a fresh nonce.
inline constexpr std::string_view kScriptNonceMarker = "__TESSORA_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceMarker = "__TESSORA_STYLE_NONCE__";

// Nonces (decimal numbers, without the "'nonce-...'" wrapping) handed out for one response.
struct PageNonces {
  std::vector<std::string> script;
  std::vector<std::string> style;
};

// The served policy. For "script-src" and then "style-src", when the filter allows it and there
// is at least one nonce or hash of that kind: the directive gets "'self'" unless it already has
// it, then "'nonce-<n>'" for each nonce, then the hashes of that kind in order. A directive the
// policy lacks is appended at the end. With nothing to add the text comes back unchanged.
// Whether `may_modify` allows the directive (an empty filter allows all).
bool may_modify_directive(const CspDirectiveFilter& may_modify, std::string_view directive);

std::string compose_asset_csp(std::string_view policy, const CspDirectiveFilter& may_modify,
                              const std::vector<PolicyHash>& hashes, const PageNonces& nonces);

}  // namespace tessora
