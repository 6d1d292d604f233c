#include "shell/navigation_filter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>

#include "tessora/deployment.hpp"

namespace tessora {
namespace {

struct NavigationCase {
  std::string url;
  bool allowed;
  std::string blocked_line;  // the standard-error line when refused
};

std::string with(std::string_view host) {
  return std::string(host);
}

std::vector<NavigationCase> cases() {
  const std::string prod = with(deployment::kProductionHost);
  const std::string legacy = with(deployment::kLegacyHost);
  const std::string auth = with(deployment::kAuthDomain);
  const std::string pay = with(deployment::kPaymentDomain);
  return {
      {"http://localhost:3000/login", true, ""},
      {"https://127.0.0.1:8443/", true, ""},
      {"HTTP://LOCALHOST/", true, ""},
      {"http://127.1:3000/", true, ""},  // the parser writes 127.1 as 127.0.0.1
      {"http://0x7f.0.0.1/", true, ""},
      {"http://127.0.0.2/", false, "[nav-policy] Blocked: http://127.0.0.2\n"},
      {"http://localhost./", false, "[nav-policy] Blocked: http://localhost.\n"},
      {"http://0.0.0.0/", false, "[nav-policy] Blocked: http://0.0.0.0\n"},
      {"http://[::1]:3000/", false, "[nav-policy] Blocked: http://[::1]\n"},
      {"https://" + prod + "/login", true, ""},
      {"http://" + prod + "/any/path?q=1", true, ""},
      {"https://" + legacy + "/", true, ""},
      {"http://" + legacy + "/", true, ""},
      {"https://" + std::string(deployment::kLocalHost) + "/index.html", true, ""},
      {"https://sso." + auth + "/authorize", true, ""},
      {"https://a.b.c." + auth + "/", true, ""},
      {"https://" + auth + "/", false, "[nav-policy] Blocked: https://" + auth + "\n"},
      {"https://evil" + auth + "/", false, "[nav-policy] Blocked: https://evil" + auth + "\n"},
      {"https://checkout." + pay + "/", true, ""},
      {"https://" + pay + "/", false, "[nav-policy] Blocked: https://" + pay + "\n"},
      {"https://x" + pay + "/", false, "[nav-policy] Blocked: https://x" + pay + "\n"},
      {"https://sub." + prod + "/", false, "[nav-policy] Blocked: https://sub." + prod + "\n"},
      {"https://evil.example:8443/path?secret=1#frag", false,
       "[nav-policy] Blocked: https://evil.example\n"},
      {"https://user:pw@evil.example/", false, "[nav-policy] Blocked: https://evil.example\n"},
      // Internationalised names are compared in their ASCII form.
      {"https://b\xC3\xBC"
       "cher.example/",
       false, "[nav-policy] Blocked: https://xn--bcher-kva.example\n"},
      {"https://LOCALHOST:1/", true, ""},
      // Schemes other than http and https pass without a host test.
      {"about:blank", true, ""},
      {"data:text/html,hi", true, ""},
      {"blob:https://evil.example/uuid", true, ""},
      {"file:///etc/passwd", true, ""},
      {"mailto:someone@example.com", true, ""},
      {"tessora://tessora.localhost/index.html", true, ""},
      {"ftp://evil.example/", true, ""},
  };
}

TEST(NavigationFilterTest, AllowListAndBlockedLine) {
  for (const NavigationCase& c : cases()) {
    SCOPED_TRACE(c.url);
    auto parsed = url::parse_url(c.url);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(is_allowed_navigation(*parsed), c.allowed);
    std::string written;
    int writes = 0;
    bool decision = filter_navigation_with(*parsed, [&](std::string_view text) {
      written += text;
      ++writes;
    });
    EXPECT_EQ(decision, c.allowed);
    EXPECT_EQ(written, c.blocked_line);
    EXPECT_EQ(writes, c.allowed ? 0 : 1);
  }
}

// The content rules that the window gives the webview's network layer block exactly the
// top-level documents that the filter refuses. The rules' expressions are a subset of
// JavaScript's, so std::regex (ECMAScript) evaluates them as the webview does, on the canonical
// URL the webview hands them.
bool rules_block(const nlohmann::json& rules, const std::string& canonical_url) {
  bool blocked = false;
  for (const nlohmann::json& rule : rules) {
    const auto& trigger = rule.at("trigger");
    EXPECT_EQ(trigger.at("resource-type"), nlohmann::json::array({"document"}));
    EXPECT_EQ(trigger.at("load-context"), nlohmann::json::array({"top-frame"}));
    const std::regex filter(trigger.at("url-filter").get<std::string>(),
                            std::regex::ECMAScript | std::regex::icase);
    if (!std::regex_search(canonical_url, filter)) continue;
    const std::string action = rule.at("action").at("type").get<std::string>();
    if (action == "block") blocked = true;
    if (action == "ignore-previous-rules") blocked = false;
  }
  return blocked;
}

TEST(NavigationFilterTest, ContentRulesBlockWhatTheFilterRefuses) {
  const nlohmann::json rules =
      nlohmann::json::parse(top_level_content_rules(navigation_allow_list()));
  std::vector<std::string> urls;
  for (const NavigationCase& c : cases()) urls.push_back(c.url);
  const std::string prod(deployment::kProductionHost);
  const std::string auth(deployment::kAuthDomain);
  // User information and ports that read like an allowed host, and hosts that contain one.
  for (const std::string& tricky : std::vector<std::string>{
           "https://" + prod + "@evil.example/", "https://" + prod + ":443@evil.example/",
           "https://" + prod + ":pw@evil.example/", "https://a." + auth + ":x@evil.example/",
           "https://user:pw@" + prod + ":8443/path", "https://" + prod + ".evil.example/",
           "https://" + prod + "evil.example/", "https://evil.example/" + prod + "/",
           "https://evil.example/?u=https://" + prod + "/", "https://evil.example/#" + prod,
           "http://localhost.evil.example/", "http://127.0.0.1.evil.example/",
           "http://localhost:65535/?a=b", "https://deep.er.sso." + auth + ":9/x"}) {
    urls.push_back(tricky);
  }
  for (const std::string& text : urls) {
    SCOPED_TRACE(text);
    auto parsed = url::parse_url(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const std::string& scheme = parsed->scheme_text();
    // Other schemes pass the filter without a test, and no rule looks at them.
    const bool tested = scheme == "http" || scheme == "https";
    EXPECT_EQ(rules_block(rules, parsed->href()), tested && !is_allowed_navigation(*parsed));
  }
}

// While the content rules load, the window holds back exactly the navigations that the rules
// would decide: those that match the rules' blocking trigger (matched without regard to case, as
// the rule compiler does by default).
TEST(NavigationFilterTest, NavigationsHeldForTheRulesAreThoseTheRulesDecide) {
  const nlohmann::json rules =
      nlohmann::json::parse(top_level_content_rules(navigation_allow_list()));
  const std::regex blocking(rules.at(0).at("trigger").at("url-filter").get<std::string>(),
                            std::regex::ECMAScript | std::regex::icase);
  struct Case {
    const char* url;
    bool held;
  };
  for (const Case& c : std::vector<Case>{
           {"https://app.example/login", true},
           {"http://127.0.0.1:3000/page.html", true},
           {"HTTPS://APP.EXAMPLE/", true},
           {"Http://x/", true},
           {"tessora://tessora.localhost/index.html", false},
           {"about:blank", false},
           {"data:text/html,<p>x</p>", false},
           {"blob:https://app.example/0a1b", false},
           {"javascript:location='https://x/'", false},
           {"file:///etc/passwd", false},
           {"ws://app.example/", false},
           {"httpx://app.example/", false},
           {"http", false},
           {"", false},
       }) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(governed_by_top_level_rules(c.url), c.held);
    EXPECT_EQ(std::regex_search(std::string(c.url), blocking), c.held);
  }
}

TEST(NavigationFilterTest, HttpUrlWithoutHostIsRefusedAsUnknown) {
  // The WHATWG parser gives every special URL a host; a hand-built one shows the rule.
  url::ParsedUrl target;
  target.scheme = "https";
  EXPECT_FALSE(is_allowed_navigation(target));
  std::string written;
  EXPECT_FALSE(filter_navigation_with(target, [&](std::string_view t) { written += t; }));
  EXPECT_EQ(written, "[nav-policy] Blocked: https://<unknown>\n");
}

}  // namespace
}  // namespace tessora
