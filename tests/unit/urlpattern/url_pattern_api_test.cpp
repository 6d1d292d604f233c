// What the conformance data leaves out: expression-group detection, matching a parsed URL,
// and the error kinds callers see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/parsed_url.hpp"
#include "urlpattern/url_pattern.hpp"

namespace tessora {
namespace {

TEST(UrlPattern, ReportsExpressionGroups) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/:id", false},        {"https://example.com/*", false},
      {"https://example.com/([^\\/]+?)", false},  // the segment wildcard written out
      {"https://example.com/(\\d+)", true},      {"https://:sub(\\w+).example.com/", true},
      {"https://example.com/?q=(a|b)", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto p = UrlPattern::create(text);
    ASSERT_TRUE(p.ok()) << p.error().message();
    EXPECT_EQ(p->has_regexp_groups(), expected);
  }
}

TEST(UrlPattern, MatchesAParsedUrlLikeItsText) {
  auto p = UrlPattern::create("https://:sub.example.com/books/:id(\\d+)").value();
  for (const std::string text :
       {"https://www.example.com/books/42?x#y", "https://www.example.com/books/x42"}) {
    SCOPED_TRACE(text);
    const auto parsed = url::parse_url(text).value();
    auto from_url = p.exec(parsed);
    auto from_text = p.exec(text);
    ASSERT_TRUE(from_url.ok());
    ASSERT_TRUE(from_text.ok());
    ASSERT_EQ(from_url->has_value(), from_text->has_value());
    EXPECT_EQ(p.test(parsed).value(), from_text->has_value());
    if (!from_url->has_value()) continue;
    EXPECT_EQ((*from_url)->hostname, (*from_text)->hostname);
    EXPECT_EQ((*from_url)->pathname, (*from_text)->pathname);
    const std::vector<std::pair<std::string, std::optional<std::string>>> id = {{"id", "42"}};
    EXPECT_EQ((*from_url)->pathname.groups, id);
  }
}

TEST(UrlPattern, ErrorsCarryTheirKind) {
  struct Case {
    std::string text;
    std::optional<std::string> base;
    UrlPatternErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"/books/:id", std::nullopt, UrlPatternErrorKind::MissingProtocol},
      {"/books/:id", std::string("not a url"), UrlPatternErrorKind::BaseUrl},
      {"https://example.com/:", std::nullopt, UrlPatternErrorKind::Tokenize},
      {"https://example.com/{x", std::nullopt, UrlPatternErrorKind::Parse},
      {"https://exa mple.com/", std::nullopt, UrlPatternErrorKind::Canonicalize},
      {"https://example.com/(a{2,1})", std::nullopt, UrlPatternErrorKind::RegularExpression},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p =
        c.base ? UrlPattern::create(c.text, std::string_view(*c.base)) : UrlPattern::create(c.text);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().kind, c.kind) << p.error().message();
    EXPECT_EQ(p.error().message().rfind(std::string(url_pattern_error_kind_name(c.kind)) + ": ", 0),
              0u);
  }
}

}  // namespace
}  // namespace tessora
