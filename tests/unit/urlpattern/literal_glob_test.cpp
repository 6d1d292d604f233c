// Components of fixed text and full wildcards skip the expression machine; they must match and
// capture exactly as the machine does with the expression the same parts generate.
#include "urlpattern/literal_glob.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "urlpattern/pattern_parser.hpp"
#include "urlpattern/pattern_strings.hpp"
#include "urlpattern/regexp.hpp"

namespace tessora::urlpattern_detail {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<Part> parts_of(const std::string& pattern, const PatternOptions& options) {
  return parse_pattern_string(pattern, options, [](std::string_view v) { return std::string(v); });
}

// The machine's answer for the same parts.
std::optional<Spans> machine_spans(const std::vector<Part>& parts, const PatternOptions& options,
                                   const std::string& input) {
  const RegexpAndNames generated =
      generate_regexp_and_names(parts, segment_wildcard_regexp(options));
  auto regexp = Regexp::compile(generated.regexp, options.ignore_case);
  EXPECT_TRUE(regexp.ok()) << generated.regexp;
  auto result = regexp->exec(input);
  EXPECT_TRUE(result.ok());
  if (!result.value()) return std::nullopt;
  Spans spans;
  for (const auto& capture : *result.value())
    spans.push_back(capture.value_or(std::pair<std::size_t, std::size_t>{}));
  return spans;
}

TEST(LiteralGlob, MatchesAndCapturesAsTheExpressionMachine) {
  const PatternOptions path = pathname_pattern_options();
  const PatternOptions plain = default_pattern_options();
  const std::vector<std::pair<std::string, const PatternOptions*>> patterns = {
      {"https", &plain},
      {"*", &plain},
      {"", &plain},
      {"/*", &path},
      {"/books/*", &path},
      {"*/x/*", &plain},
      {"*.html", &plain},
      {"a*b*c", &plain},
      {"/*/*", &path},
      {"*ab*ab*", &plain},
      {"caf\xC3\xA9/*", &path},
  };
  const std::vector<std::string> inputs = {
      "",
      "https",
      "http",
      "/",
      "/books/",
      "/books/1/2",
      "a/x/b/x/c",
      "/x/",
      "index.html",
      ".html.html",
      "abc",
      "aXbYbZc",
      "acbc",
      "abab",
      "ababab",
      "xabyabz",
      "line\nbreak",
      "a\rb",
      "a\xE2\x80\xA8"
      "b",
      "caf\xC3\xA9/menu",
      "\xC3/x/\xA9",
      "\xFF*",
      "/a/b/c/d",
  };
  for (const auto& [pattern, options] : patterns) {
    const std::vector<Part> parts = parts_of(pattern, *options);
    const auto glob = LiteralGlob::of(parts, false);
    ASSERT_TRUE(glob.has_value()) << pattern;
    for (const std::string& input : inputs) {
      SCOPED_TRACE("pattern '" + pattern + "', input '" + input + "'");
      const auto expected = machine_spans(parts, *options, input);
      EXPECT_EQ(glob->exec(input), expected);
      EXPECT_EQ(glob->test(input), expected.has_value());
    }
  }
}

TEST(LiteralGlob, LeavesEverythingElseToTheExpressionMachine) {
  const PatternOptions path = pathname_pattern_options();
  for (const std::string pattern :
       {"/:id", "/(\\d+)", "/*?", "/books/*+", "{/x}?", "/:id*", "**"}) {
    EXPECT_FALSE(LiteralGlob::of(parts_of(pattern, path), false).has_value()) << pattern;
  }
  EXPECT_FALSE(LiteralGlob::of(parts_of("/books/*", path), true).has_value()) << "ignoring case";
}

}  // namespace
}  // namespace tessora::urlpattern_detail
