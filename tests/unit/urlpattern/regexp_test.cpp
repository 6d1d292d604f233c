// The expression engine behind URL patterns: the grammar's matching rules where they differ
// from naive backtracking, and its limits.
#include "urlpattern/regexp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::urlpattern_detail {
namespace {

std::optional<std::vector<std::optional<std::string>>> groups_of(const Regexp& re,
                                                                 const std::string& input) {
  auto result = re.exec(input);
  EXPECT_TRUE(result.ok()) << result.error();
  if (!result.ok() || !result.value()) return std::nullopt;
  std::vector<std::optional<std::string>> out;
  for (const auto& range : *result.value()) {
    if (range)
      out.emplace_back(input.substr(range->first, range->second - range->first));
    else
      out.emplace_back(std::nullopt);
  }
  return out;
}

struct MatchCase {
  std::string pattern;
  bool ignore_case;
  std::string input;
  // nullopt: no match; otherwise the captures, absent for a group that took no part.
  std::optional<std::vector<std::optional<std::string>>> groups;
};

TEST(Regexp, MatchesWithTheGrammarsRules) {
  using G = std::vector<std::optional<std::string>>;
  const std::vector<MatchCase> cases = {
      {"^(a|ab)(c|bcd)(d*)$", false, "abcd", G{"a", "bcd", ""}},
      // A quantified group forgets its captures at each iteration.
      {"^(?:(a)|b)+$", false, "ab", G{std::nullopt}},
      // An optional iteration that would match empty is not taken.
      {"^(.*)(.*)?$", false, "foo", G{"foo", std::nullopt}},
      {"^([^\\/]+?)(?:\\/(.*))?$", false, "a/b/c", G{"a", "b/c"}},
      {"^([^\\/]+?)$", false, "a/b", std::nullopt},
      {"^(.+?)(\\d*)$", false, "ab12", G{"ab", "12"}},
      {"^(?<x>a+)\\k<x>$", false, "aaaa", G{"aa"}},
      {"^(a)\\1$", false, "aa", G{"a"}},
      {"^(?=ab)(a)b$", false, "ab", G{"a"}},
      {"^(?!ab)(.*)$", false, "ab", std::nullopt},
      {"^(\\w+)\\b(.*)$", false, "ab-c", G{"ab", "-c"}},
      {"^(.)$", false, "\xF0\x9F\x9A\xB2", G{"\xF0\x9F\x9A\xB2"}},
      {"^([^]+?)$", false, "a\nb", G{"a\nb"}},
      {"^(.*)$", false, "a\nb", std::nullopt},
      {"^(\\u{1F6B2}|\\uD83D\\uDEB2x)$", false, "\xF0\x9F\x9A\xB2", G{"\xF0\x9F\x9A\xB2"}},
      {"^caf\\u00c9$", true, "CAF\xC3\xA9", G{}},
      {"^([a-z]+)$", true, "ABC", G{"ABC"}},
      {"^([a-z]+)$", false, "ABC", std::nullopt},
      {"^([[a-z]--[aeiou]]+)$", false, "bcd", G{"bcd"}},
      {"^([[a-z]--[aeiou]]+)$", false, "bad", std::nullopt},
      {"^([\\d&&[0-4]])$", false, "3", G{"3"}},
      {"^([\\d&&[0-4]])$", false, "7", std::nullopt},
      {"^(a{2,3})(a*)$", false, "aaaaa", G{"aaa", "aa"}},
      {"^(a{2,3}?)(a*)$", false, "aaaaa", G{"aa", "aaa"}},
      {"^(?:a|b)*$", false, "abba", G{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.input);
    auto re = Regexp::compile(c.pattern, c.ignore_case);
    ASSERT_TRUE(re.ok()) << re.error();
    EXPECT_EQ(groups_of(re.value(), c.input), c.groups);
  }
}

TEST(Regexp, RejectsWhatTheGrammarRejects) {
  for (const char* pattern : {"\\m", "(?R)", "[a", "a{2,1}", "(?<a>x)(?<a>y)", "(", "a)", "*a",
                              "x{", "[z-a]", "\\2(a)", "\\k<nope>", "(?<=a)b", "\\p{L}", "{1}"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(Regexp::compile(pattern, false).ok());
  }
  // Nesting is bounded, so a hostile expression cannot exhaust the compiler's stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "(?:";
  EXPECT_FALSE(Regexp::compile(deep, false).ok());
  EXPECT_FALSE(Regexp::compile(std::string(100000, '['), false).ok());
  EXPECT_TRUE(Regexp::compile("(?:(?:(?:a)))[[a]]", false).ok());
}

TEST(Regexp, LongInputsUseNoStackAndRunawayBacktrackingGivesUp) {
  auto any = Regexp::compile("^(.*)(x?)$", false).value();
  const std::string long_input(300000, 'a');
  auto groups = groups_of(any, long_input);
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ((*groups)[0]->size(), long_input.size());

  auto runaway = Regexp::compile("^(?:a|a)*b$", false).value();
  auto result = runaway.exec(std::string(40, 'a'));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("too many steps"), std::string::npos);
}

}  // namespace
}  // namespace tessora::urlpattern_detail
