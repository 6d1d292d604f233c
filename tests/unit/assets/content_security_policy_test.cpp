/*
 * Checks compose_asset_csp, which takes a policy text, a directive filter, policy hashes and page
 * nonces, and adds 'self', nonces and hashes to script-src and style-src. flag and listing wrap
 * the configuration's AssetCspModification in its two forms as the filter the function asks about
 * each directive. Each table case gives a policy, a filter, hashes and nonces, and the exact text
 * expected back.
 */
#include "assets/content_security_policy.hpp"

#include <gtest/gtest.h>

#include "config/shell_config.hpp"

namespace tessora {
namespace {

// script-src is the last directive here and already holds 'self', so additions to it land at the
// very end of the text.
constexpr std::string_view kConfigured =
    "default-src 'self' tessora: asset:; connect-src * http: https:; "
    "style-src 'self' 'unsafe-inline' https://fonts.example; font-src 'self' "
    "https://files.example; "
    "img-src 'self' data: blob: https:; script-src 'self' 'unsafe-inline'";

// Both are script hashes, so they can only go to script-src.
const std::vector<PolicyHash> kTwoScripts = {{PolicyHashKind::script, "'sha256-BOOT='"},
                                             {PolicyHashKind::script, "'sha256-MAIN='"}};

// The configuration's switch, in its flag or list form, as the shell asks it.
CspDirectiveFilter flag(bool off) {
  return [modification = AssetCspModification{off}](std::string_view directive) {
    return modification.allows(directive);
  };
}
CspDirectiveFilter listing(std::vector<std::string> directives) {
  return [modification = AssetCspModification{std::move(directives)}](std::string_view directive) {
    return modification.allows(directive);
  };
}

// A default-constructed filter allows every directive, so 'self' is added ahead of the two hashes.
TEST(ComposeAssetCsp, AnEmptyFilterAllowsEveryDirective) {
  EXPECT_EQ(compose_asset_csp("script-src 'none'", {}, kTwoScripts, {}),
            "script-src 'none' 'self' 'sha256-BOOT=' 'sha256-MAIN='");
}

TEST(ComposeAssetCsp, AddsSelfNoncesAndHashesWhereAllowed) {
  struct Case {
    const char* name;
    std::string_view policy;
    CspDirectiveFilter modification;
    std::vector<PolicyHash> hashes;
    PageNonces nonces;
    std::string expected;
  };
  const std::string configured(kConfigured);
  // Everything before "; script-src", used to build the expected text when only style-src changes.
  const std::string configured_head = configured.substr(0, configured.rfind("; script-src"));
  // From the cases: the flag form true changes nothing. A listed directive is left alone, and the
  // names are matched with their letter case, so "SCRIPT-SRC" does not protect script-src. The
  // first nonce list belongs to script-src and the second to style-src. 'self', when missing,
  // comes first, then nonces in order, then hashes. A missing directive is appended after "; ",
  // and text with nothing to add keeps even its odd spacing.
  const std::vector<Case> cases = {
      {"configured policy gets both script hashes",
       kConfigured,
       flag(false),
       kTwoScripts,
       {},
       configured + " 'sha256-BOOT=' 'sha256-MAIN='"},
      {"switch off in flag form",
       kConfigured,
       flag(true),
       kTwoScripts,
       {{"11"}, {"22"}},
       configured},
      {"script-src listed: unchanged",
       kConfigured,
       listing({"script-src"}),
       kTwoScripts,
       {},
       configured},
      {"only style-src listed: scripts still changed",
       kConfigured,
       listing({"style-src"}),
       kTwoScripts,
       {{"5"}, {"6"}},
       configured + " 'nonce-5' 'sha256-BOOT=' 'sha256-MAIN='"},
      {"letter case of a listed name counts",
       kConfigured,
       listing({"SCRIPT-SRC"}),
       kTwoScripts,
       {},
       configured + " 'sha256-BOOT=' 'sha256-MAIN='"},
      {"directive missing 'self' gets it first",
       "script-src 'unsafe-inline'; img-src data:",
       flag(false),
       kTwoScripts,
       {},
       "script-src 'unsafe-inline' 'self' 'sha256-BOOT=' 'sha256-MAIN='; img-src data:"},
      {"nonces before hashes, in order",
       "script-src 'self'",
       flag(false),
       kTwoScripts,
       {{"17", "18"}, {}},
       "script-src 'self' 'nonce-17' 'nonce-18' 'sha256-BOOT=' 'sha256-MAIN='"},
      {"nonce alone still adds 'self'",
       "script-src https://cdn.example",
       flag(false),
       {},
       {{"9"}, {}},
       "script-src https://cdn.example 'self' 'nonce-9'"},
      {"style nonce and style hash go to style-src",
       "style-src 'unsafe-inline'; script-src 'none'",
       flag(false),
       {{PolicyHashKind::style, "'sha256-CSS='"}},
       {{}, {"3"}},
       "style-src 'unsafe-inline' 'self' 'nonce-3' 'sha256-CSS='; script-src 'none'"},
      {"nothing to add leaves the text alone",
       "script-src 'unsafe-inline' ;  img-src *",
       flag(false),
       {},
       {},
       "script-src 'unsafe-inline' ;  img-src *"},
      {"absent directive is appended",
       "default-src 'self'",
       flag(false),
       kTwoScripts,
       {},
       "default-src 'self'; script-src 'self' 'sha256-BOOT=' 'sha256-MAIN='"},
      {"style hashes only: script-src stays",
       kConfigured,
       flag(false),
       {{PolicyHashKind::style, "'sha256-CSS='"}},
       {},
       configured_head.substr(0, configured_head.find("; font-src")) + " 'sha256-CSS='" +
           configured_head.substr(configured_head.find("; font-src")) +
           "; script-src 'self' 'unsafe-inline'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose_asset_csp(c.policy, c.modification, c.hashes, c.nonces), c.expected);
  }
}

}  // namespace
}  // namespace tessora
