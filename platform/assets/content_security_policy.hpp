// The policy header of an HTML page served from the embedded assets: the configured policy text
// with the page's nonces and script/style hashes added to the directives the configuration lets
// the shell change.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/page_asset_table.hpp"

namespace tessora {

// Whether the shell may add its hashes and nonces to a directive. Flag form: yes exactly when the
// flag is false. List form: yes unless the list holds the directive name, compared byte for byte.
class AssetCspModification {
 public:
  struct Flag {
    bool disabled = false;
  };
  using DirectiveList = std::vector<std::string>;

  AssetCspModification() = default;
  static AssetCspModification flag(bool disabled) { return AssetCspModification{Flag{disabled}}; }
  static AssetCspModification list(DirectiveList directives) {
    return AssetCspModification{std::move(directives)};
  }

  bool can_modify(std::string_view directive) const;

 private:
  explicit AssetCspModification(std::variant<Flag, DirectiveList> form) : form_(std::move(form)) {}
  std::variant<Flag, DirectiveList> form_{Flag{}};
};

// Marker texts that a page may carry where the shell should place a fresh nonce.
inline constexpr std::string_view kScriptNonceMarker = "__TESSORA_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceMarker = "__TESSORA_STYLE_NONCE__";

// Nonces (decimal numbers, without the "'nonce-...'" wrapping) handed out for one response.
struct PageNonces {
  std::vector<std::string> script;
  std::vector<std::string> style;
};

// The served policy. For "script-src" and then "style-src", when the switch allows it and there
// is at least one nonce or hash of that kind: the directive gets "'self'" unless it already has
// it, then "'nonce-<n>'" for each nonce, then the hashes of that kind in order. A directive the
// policy lacks is appended at the end. With nothing to add the text comes back unchanged.
std::string compose_asset_csp(std::string_view policy, const AssetCspModification& modification,
                              const std::vector<PolicyHash>& hashes, const PageNonces& nonces);

}  // namespace tessora
