/*
 * Checks serve_local_asset_request against the fixture page table: how request texts resolve to
 * keys, the candidate order, content types, the policy header on HTML pages only, the echoed
 * Access-Control-Allow-Origin and the not-found error. configured_serving pairs the configured
 * policy with a filter built from AssetCspModification{false}, which leaves every directive open
 * to change. The NonceMarkers fixture serves an in-memory table whose page holds nonce markers and
 * hands the server a counting nonce source, so the numbers written into the body and the header
 * can be compared exactly.
 */
#include "assets/local_asset_request.hpp"

#include <gtest/gtest.h>

#include "config/shell_config.hpp"
#include "fixture_files.hpp"
#include "generated_table_view.hpp"
#include "page_asset_generator.hpp"
#include "tessora/fixture_page_assets.hpp"

namespace tessora {
namespace {

using testing::bytes_of;
using testing::fixture_file;
using testing::text_of;

// As in the policy test, script-src is last and already has 'self', so the two script hashes are
// appended directly at the end.
constexpr std::string_view kPolicy =
    "default-src 'self' tessora: asset:; connect-src * http: https:; "
    "style-src 'self' 'unsafe-inline' https://fonts.example; font-src 'self' "
    "https://files.example; "
    "img-src 'self' data: blob: https:; script-src 'self' 'unsafe-inline'";
constexpr std::string_view kWindowOrigin = "tessora://tessora.localhost";

CspDirectiveFilter filter_of(AssetCspModification modification) {
  return [modification = std::move(modification)](std::string_view directive) {
    return modification.allows(directive);
  };
}

LocalAssetServing configured_serving() {
  return LocalAssetServing{std::string(kPolicy), filter_of(AssetCspModification{false})};
}

// Returns the first header with exactly this name; the comparison is case-sensitive.
std::optional<std::string> header(const LocalAssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Splits the script-src directive's sources on single spaces; 11 is the length of "script-src ".
// For "script-src 'self' 'x'" the result is {"'self'", "'x'"}. The directive must be present.
std::vector<std::string> script_src_sources(const std::string& policy) {
  const std::size_t start = policy.find("script-src ");
  const std::size_t end = policy.find(';', start);
  std::vector<std::string> sources;
  std::string rest =
      policy.substr(start + 11, end == std::string::npos ? std::string::npos : end - start - 11);
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t blank = rest.find(' ', at);
    if (blank == std::string::npos) blank = rest.size();
    sources.push_back(rest.substr(at, blank - at));
    at = blank + 1;
  }
  return sources;
}

TEST(LocalAssetRequest, ResolvesRequestsToKeys) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  struct Case {
    const char* request;
    const char* key;
  };
  // From the cases: the origin prefix, query and fragment are dropped, whichever comes first. A
  // trailing slash and a doubled leading slash are removed. Percent escapes decode with either
  // letter case. Anything not found falls through to /index.html, including "/extra", which has no
  // index page, and a path whose invalid escape is kept and so matches nothing.
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"tessora://tessora.localhost", "/index.html"},
      {"tessora://tessora.localhost/", "/index.html"},
      {"tessora://tessora.localhost/main.js?x=1#y", "/main.js"},
      {"/main.js?x=1#y", "/main.js"},
      {"/main.js#y?x=1", "/main.js"},
      {"/styles.css/", "/styles.css"},
      {"/boot%2Dpolicy.js", "/boot-policy.js"},
      {"/boot%2dpolicy.js", "/boot-policy.js"},
      {"//main.js", "/main.js"},
      {"/index", "/index.html"},  // second candidate: path + ".html"
      {"/extra/data.json", "/extra/data.json"},
      {"/extra", "/index.html"},  // no extra/index.html: the last candidate
      {"/login", "/index.html"},
      {"/main.js/?x", "/main.js"},
      {"/%ZZmain.js", "/index.html"},  // an invalid escape stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto response =
        serve_local_asset_request(table, c.request, kWindowOrigin, configured_serving());
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->key, c.key);
    // The body is compared with the fixture file of the resolved key, so a wrong key fails here
    // even if the key check passes.
    EXPECT_EQ(response->body, fixture_file(std::string(c.key).substr(1)));
  }
}

TEST(LocalAssetRequest, CandidatesComeInTheirOrder) {
  // The order is the path, the path plus ".html", the path plus "/index.html", and finally
  // "/index.html". An empty request becomes "/index.html" first, so its first three candidates are
  // built from that.
  EXPECT_EQ(local_asset_candidates("/a/b?q"),
            (std::vector<std::string>{"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}));
  EXPECT_EQ(local_asset_candidates(""),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html",
                                      "/index.html"}));
  // A valid three-byte UTF-8 escape is kept, a lone %FF becomes the replacement character EF BF
  // BD, and the trailing slash is dropped.
  EXPECT_EQ(local_asset_path("/%E2%9C%82/%FF.js/"), "/\xE2\x9C\x82/\xEF\xBF\xBD.js");
}

// Every request that reaches index.html, directly or by fallback, gets text/html and the
// configured policy with both script hashes from the table appended.
TEST(LocalAssetRequest, HtmlPagesCarryThePolicyWithBothScriptHashes) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  const auto hashes = table.policy_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  for (const char* request : {"/", "", "/index.html", "/login"}) {
    SCOPED_TRACE(request);
    auto response = serve_local_asset_request(table, request, kWindowOrigin, configured_serving());
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
    const auto policy = header(*response, "Content-Security-Policy");
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(*policy, std::string(kPolicy) + " " + std::string(hashes[0].source) + " " +
                           std::string(hashes[1].source));
    // 'unsafe-inline' stays written, but with hashes present browsers ignore it.
    std::vector<std::string> hashed;
    // Only the sha256 sources are collected, which shows that the two hashes, in table order, are
    // the only hashes in script-src.
    for (const std::string& source : script_src_sources(*policy)) {
      if (source.starts_with("'sha256-")) hashed.push_back(source);
    }
    EXPECT_EQ(hashed, (std::vector<std::string>{std::string(hashes[0].source),
                                                std::string(hashes[1].source)}));
  }
}

// Only HTML responses carry a policy; the other fixture types get their content type and no
// Content-Security-Policy header.
TEST(LocalAssetRequest, OtherAssetsHaveTypeAndNoPolicy) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  struct Case {
    const char* request;
    const char* type;
  };
  for (const Case& c : std::vector<Case>{{"/main.js", "text/javascript; charset=utf-8"},
                                         {"/styles.css", "text/css; charset=utf-8"},
                                         {"/extra/data.json", "application/json"}}) {
    SCOPED_TRACE(c.request);
    auto response =
        serve_local_asset_request(table, c.request, kWindowOrigin, configured_serving());
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->content_type, c.type);
    EXPECT_FALSE(header(*response, "Content-Security-Policy").has_value());
  }
}

TEST(LocalAssetRequest, ContentTypeFollowsTheExtension) {
  struct Case {
    const char* key;
    const char* type;
  };
  // Extension matching ignores letter case (".JS"). A dot in a folder name, as in "/dir.v2/file",
  // gives no extension, and a name with no extension falls back to application/octet-stream.
  for (const Case& c : std::vector<Case>{{"/a.html", "text/html; charset=utf-8"},
                                         {"/a.JS", "text/javascript; charset=utf-8"},
                                         {"/a.svg", "image/svg+xml"},
                                         {"/a.png", "image/png"},
                                         {"/a.json", "application/json"},
                                         {"/a.woff2", "font/woff2"},
                                         {"/dir.v2/file", "application/octet-stream"},
                                         {"/a", "application/octet-stream"}}) {
    EXPECT_EQ(local_asset_content_type(c.key), c.type) << c.key;
  }
}

TEST(LocalAssetRequest, EchoesTheRequestingWindowsOrigin) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  // Whatever origin the requesting window gives is sent back unchanged, for pages and scripts
  // alike.
  for (const char* origin : {"tessora://tessora.localhost", "https://tessora.localhost"}) {
    for (const char* request : {"/", "/main.js"}) {
      auto response = serve_local_asset_request(table, request, origin, configured_serving());
      ASSERT_TRUE(response.ok());
      EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), origin);
    }
  }
}

TEST(LocalAssetRequest, WithoutAPolicyNoHeaderIsSent) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  // A default LocalAssetServing has no policy, so no header is sent and the page is served byte
  // for byte.
  auto response = serve_local_asset_request(table, "/", kWindowOrigin, LocalAssetServing{});
  ASSERT_TRUE(response.ok());
  EXPECT_FALSE(header(*response, "Content-Security-Policy").has_value());
  EXPECT_EQ(response->body, fixture_file("index.html"));
}

class NonceMarkers : public ::testing::Test {
 protected:
  NonceMarkers() : view_(generate()) {}

  // Two script markers, one style marker and a trailing 0xFF byte that is not valid UTF-8. main.js
  // ("m") is the one script, so the generator gives its hash to every page.
  static tools::GeneratedAssetTable generate() {
    const std::string page = "<script nonce=\"" + std::string(kScriptNonceMarker) +
                             "\">a()</script>" + "<script nonce=\"" +
                             std::string(kScriptNonceMarker) + "\">b()</script>" +
                             "<style nonce=\"" + std::string(kStyleNonceMarker) + "\"></style>\xFF";
    auto table =
        tools::generate_asset_table({{"/index.html", bytes_of(page)}, {"/main.js", bytes_of("m")}});
    return std::move(table).value();
  }

  Result<LocalAssetResponse, std::string> serve(const AssetCspModification& modification) {
    // Starts six below the largest 64-bit value, so the three markers get ...610, ...611 and
    // ...612 and the count never wraps. Each call to serve starts the count again.
    std::uint64_t next = 18446744073709551610u;
    return serve_local_asset_request(
        view_.table(), "/", kWindowOrigin,
        LocalAssetServing{"script-src 'unsafe-inline'; style-src 'self'", filter_of(modification)},
        [&next] { return next++; });
  }

  testing::GeneratedTableView view_;
};

TEST_F(NonceMarkers, EachMarkerGetsItsOwnFreshNumber) {
  auto response = serve(AssetCspModification{false});
  ASSERT_TRUE(response.ok());
  // Markers are numbered in page order, scripts and style alike, and the stray 0xFF is served as
  // the replacement character.
  EXPECT_EQ(text_of(response->body),
            "<script nonce=\"18446744073709551610\">a()</script>"
            "<script nonce=\"18446744073709551611\">b()</script>"
            "<style nonce=\"18446744073709551612\"></style>\xEF\xBF\xBD");
  // script-src gains 'self', both script nonces in order, then the hash of main.js; style-src,
  // which already has 'self', gains only its nonce.
  EXPECT_EQ(header(*response, "Content-Security-Policy"),
            "script-src 'unsafe-inline' 'self' 'nonce-18446744073709551610' "
            "'nonce-18446744073709551611' " +
                tools::script_policy_hash("m") + "; style-src 'self' 'nonce-18446744073709551612'");
}

TEST_F(NonceMarkers, SwitchedOffDirectivesKeepTheirMarkers) {
  // With style-src listed, only the script markers are replaced; the style marker stays in the
  // body and style-src gets no nonce.
  auto response = serve(AssetCspModification{std::vector<std::string>{"style-src"}});
  ASSERT_TRUE(response.ok());
  const std::string body = text_of(response->body);
  EXPECT_EQ(body.find(kScriptNonceMarker), std::string::npos);
  EXPECT_NE(body.find(kStyleNonceMarker), std::string::npos);
  EXPECT_EQ(header(*response, "Content-Security-Policy"),
            "script-src 'unsafe-inline' 'self' 'nonce-18446744073709551610' "
            "'nonce-18446744073709551611' " +
                tools::script_policy_hash("m") + "; style-src 'self'");

  // The flag form switches every directive off: the policy comes back exactly as given and the
  // markers are left in the page.
  auto off = serve(AssetCspModification{true});
  ASSERT_TRUE(off.ok());
  EXPECT_NE(text_of(off->body).find(kScriptNonceMarker), std::string::npos);
  EXPECT_EQ(header(*off, "Content-Security-Policy"),
            "script-src 'unsafe-inline'; style-src 'self'");
}

TEST(LocalAssetRequest, RandomNoncesDiffer) {
  // Two draws in a row must differ.
  EXPECT_NE(random_nonce(), random_nonce());
}

TEST(LocalAssetRequest, NothingFoundIsANotFoundError) {
  const PageAssetTable empty;
  // An empty table has no /index.html to fall back on, so the request fails, and the error names
  // the path with its query removed.
  auto response = serve_local_asset_request(empty, "/login?x", kWindowOrigin, configured_serving());
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "asset not found: /login");
}

}  // namespace
}  // namespace tessora
