/*
 * Tests WindowLabelPattern. compile turns text into tokens, or into an error with a position and a
 * reason. The recursive and wildcard flags are derived from those tokens. matches compares whole
 * labels, case-sensitively.
 */
#include "glob/window_label_pattern.hpp"

#include <gtest/gtest.h>

namespace tessora {
namespace {

WindowLabelPattern compiled(const char* text) {
  auto p = WindowLabelPattern::compile(text);
  EXPECT_TRUE(p.ok()) << text;
  // Moves the pattern out even after a failed EXPECT, so a bad case shows up in its own test and
  // not here.
  return std::move(p).value();
}

TEST(WindowLabelPattern, MainIsFourLiteralsWithoutFlags) {
  auto main = compiled("main");
  // One literal token per character.
  ASSERT_EQ(main.tokens().size(), 4u);
  for (const auto& token : main.tokens()) {
    EXPECT_EQ(token.kind, WindowLabelPattern::Token::Kind::Literal);
  }
  EXPECT_FALSE(main.is_recursive());
  EXPECT_FALSE(main.has_wildcard());
  EXPECT_EQ(main.text(), "main");
}

TEST(WindowLabelPattern, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main ", false},
      {"main", " main", false},
      {"main", "mainwindow", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"m?in", "main", true},
      {"m?in", "mn", false},
      {"ma*", "main", true},
      {"ma*", "ma", true},
      {"*", "", true},
      {"*n", "a/b/main", true},
      {"a/b", "a\\b", true},
      {"a\\b", "a/b", true},
      {"**/main", "x/y/main", true},
      {"**", "anything/at/all", true},
      {"*main", ".main", true},
      {"[mn]ain", "nain", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "bx", false},
      {"[]]", "]", true},
      {"[?]", "?", true},
      {"[?]", "a", false},
      {"wïn?", "wïnd", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compiled(c.pattern).matches(c.label), c.matches)
        << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  }
}

TEST(WindowLabelPattern, FlagsFollowTheTokens) {
  // ** sets both flags, while * and [...] set only the wildcard flag.
  EXPECT_TRUE(compiled("a/**/b").is_recursive());
  EXPECT_TRUE(compiled("a/**/b").has_wildcard());
  EXPECT_FALSE(compiled("a*").is_recursive());
  EXPECT_TRUE(compiled("[ab]").has_wildcard());
}

TEST(WindowLabelPattern, CompileErrorsCarryPositionAndReason) {
  struct Case {
    const char* pattern;
    std::size_t position;
    const char* reason;
  };
  const Case cases[] = {
      {"a***", 3, "wildcards are either regular `*` or recursive `**`"},
      {"a**", 1, "recursive wildcards must form a single path component"},
      {"**a", 0, "recursive wildcards must form a single path component"},
      {"x/**y", 2, "recursive wildcards must form a single path component"},
      {"ma[in", 2, "invalid range pattern"},
      {"[]", 0, "invalid range pattern"},
      {"[!", 0, "invalid range pattern"},
  };
  for (const auto& c : cases) {
    auto p = WindowLabelPattern::compile(c.pattern);
    ASSERT_FALSE(p.ok()) << c.pattern;
    EXPECT_EQ(p.error().position, c.position) << c.pattern;
    EXPECT_EQ(p.error().reason, c.reason) << c.pattern;
  }
  // describe() wraps the position and reason in a fixed sentence.
  EXPECT_EQ(WindowLabelPattern::compile("ma[in").error().describe(),
            "Pattern syntax error near position 2: invalid range pattern");
}

}  // namespace
}  // namespace tessora
