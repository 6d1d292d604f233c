// Compiling the remote origins of the table and testing page URLs against them.
#include "access/origin_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/parsed_url.hpp"

namespace tessora {
namespace {

// The expected text of each compiled component; an empty port means the scheme's default.
struct CompileCase {
  std::string text;
  std::string pathname, search, hash, port;
};

TEST(OriginPattern, EmptyOrBareComponentsCompileAsWildcards) {
  const std::vector<CompileCase> cases = {
      {"https://app.example/*", "/*", "*", "*", ""},
      {"https://app.example/", "*", "*", "*", ""},
      {"https://app.example", "*", "*", "*", ""},
      {"https://app.example/x?", "/x", "*", "*", ""},
      {"https://app.example/*#", "/*", "*", "*", ""},
      {"https://app.example/?#", "*", "*", "*", ""},
      {"https://app.example/a?b#c", "/a", "b", "c", ""},
      {"http://localhost:3000/*", "/*", "*", "*", "3000"},
      {"https://app.example:443/*", "/*", "*", "*", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = OriginPattern::compile(c.text);
    ASSERT_TRUE(compiled.ok()) << compiled.error().message();
    EXPECT_EQ(compiled->text(), c.text);
    const UrlPattern& p = *compiled->compiled();
    EXPECT_EQ(p.pathname(), c.pathname);
    EXPECT_EQ(p.search(), c.search);
    EXPECT_EQ(p.hash(), c.hash);
    EXPECT_EQ(p.port(), c.port);
    // User name and password are always wildcards, so credentials in a page URL never stop a
    // match.
    EXPECT_EQ(p.username(), "*");
    EXPECT_EQ(p.password(), "*");
  }
}

// Each failure is reported by the stage that caught it: no scheme, an unbalanced parenthesis, an
// unclosed brace or a repeated group name, and a host with a space.
TEST(OriginPattern, RejectsTextsWithoutSchemeOrWithBrokenGroups) {
  struct Case {
    std::string text;
    UrlPatternErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"app.example/*", UrlPatternErrorKind::MissingProtocol},
      {"/*", UrlPatternErrorKind::MissingProtocol},
      {"https://app.example/(", UrlPatternErrorKind::Tokenize},
      {"https://app.example/{a", UrlPatternErrorKind::Parse},
      {"https://app.example/:a/:a", UrlPatternErrorKind::Parse},
      {"https://bad host/*", UrlPatternErrorKind::Canonicalize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = OriginPattern::compile(c.text);
    ASSERT_FALSE(compiled.ok());
    EXPECT_EQ(compiled.error().kind, c.kind) << compiled.error().message();
  }
}

TEST(OriginPattern, MatchesEveryComponentOfThePageUrl) {
  auto pattern = OriginPattern::compile("https://app.example/*").value();
  struct Case {
    std::string url;
    bool match;
  };
  // Scheme, host and port must all agree. Host case is ignored and :443 equals the default port,
  // but http, wss, port 444, a longer host, or the host moved into the path are refused.
  const std::vector<Case> cases = {
      {"https://app.example/", true},       {"https://APP.example/deep/path?x=1#frag", true},
      {"https://u:p@app.example/", true},   {"https://app.example:443/", true},
      {"https://app.example:444/", false},  {"http://app.example/", false},
      {"https://app.example.evil/", false}, {"https://evil.example/app.example/", false},
      {"wss://app.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pattern.matches(url::parse_url(c.url).value()), c.match);
  }
}

TEST(OriginPattern, AnErrorWhileTestingDoesNotAdmit) {
  // An expression that backtracks without end makes the matcher give up; giving up must read
  // as "no match", never as a match.
  auto pattern = OriginPattern::compile("https://app.example/((?:a|a)*b)").value();
  // A short path that fits still matches, so the refusal below comes from the matcher giving up,
  // not from the pattern itself.
  EXPECT_TRUE(pattern.matches(url::parse_url("https://app.example/aab").value()));
  // Forty 'a' characters with no closing 'b' leave the alternation so many ways to try that the
  // matcher stops with a Match error instead of an answer.
  auto page = url::parse_url("https://app.example/" + std::string(40, 'a')).value();
  const auto tested = pattern.compiled()->test(page);
  ASSERT_FALSE(tested.ok());
  EXPECT_EQ(tested.error().kind, UrlPatternErrorKind::Match);
  EXPECT_FALSE(pattern.matches(page));
}

}  // namespace
}  // namespace tessora
