/*
 * Checks three installer functions: strict semantic-version parsing, picking the version field out
 * of a tab-separated signed comment, and matching a signed version against a release version.
 */
#include "installer/signed_version.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace tessora::installer {
namespace {

TEST(SemanticVersion, ParsesStrictly) {
  // Pre-release and build parts are split at dots. A build identifier may keep leading zeros, as
  // "007" does here, unlike the numeric pre-release "01" refused below.
  const auto full = parse_semantic_version("1.22.333-beta.2.x-y+build.007");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->major, 1u);
  EXPECT_EQ(full->minor, 22u);
  EXPECT_EQ(full->patch, 333u);
  EXPECT_EQ(full->pre_release, (std::vector<std::string>{"beta", "2", "x-y"}));
  EXPECT_EQ(full->build, (std::vector<std::string>{"build", "007"}));

  // Only the three numbers are compared for these. "9a" is accepted because an identifier that
  // holds a letter is not numeric.
  const struct {
    const char* text;
    std::uint64_t major, minor, patch;
  } good[] = {{"9.9.9", 9, 9, 9},
              {"0.19.90", 0, 19, 90},
              {"99.0.909-rc.9+b9", 99, 0, 909},
              {"1.2.3-9a", 1, 2, 3}};
  for (const auto& g : good) {
    const auto parsed = parse_semantic_version(g.text);
    ASSERT_TRUE(parsed.has_value()) << g.text;
    EXPECT_EQ(std::tie(parsed->major, parsed->minor, parsed->patch),
              std::tie(g.major, g.minor, g.patch))
        << g.text;
  }

  // Each of these is refused: too few or too many numbers, a leading zero, an empty part or an
  // empty part between dots, a prefix, a trailing space, nothing at all, and 2^64, one past the
  // largest std::uint64_t.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                          "v1.2.3", "1.2.3 ", "", "1.2.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

TEST(SignedVersion, TakesTheFirstVersionField) {
  EXPECT_EQ(signed_version_field("file:a.exe\tversion:1.2.3"), "1.2.3");
  // Fields are split at tabs and the key must be exactly "version". The first such field wins,
  // "xversion" is passed over, and an empty value gives an empty string rather than no field.
  EXPECT_EQ(signed_version_field("version:1.0.0\tversion:2.0.0"), "1.0.0");
  EXPECT_EQ(signed_version_field("xversion:1.0.0\tversion:2.0.0"), "2.0.0");
  EXPECT_EQ(signed_version_field("version:"), "");
  EXPECT_FALSE(signed_version_field("timestamp:1\tfile:a.exe").has_value());
  EXPECT_FALSE(signed_version_field(" version:1.0.0").has_value());
  EXPECT_FALSE(signed_version_field("").has_value());
}

TEST(SignedVersion, MatchesTheReleaseVersion) {
  const struct {
    const char* signed_value;
    const char* release;
    bool matches;
  } cases[] = {
      {"1.2.3", "1.2.3", true},
      {"v1.2.3", "1.2.3", true},
      {"vv1.2.3", "v1.2.3", true},
      {"1.2.3+build.7", "1.2.3", false},  // build metadata takes part
      {"1.2.3+build.7", "1.2.3+build.7", true},
      {"1.2.3-rc.1", "1.2.3", false},
      {"1.2.3-rc.1", "v1.2.3-rc.1", true},
      {"1.2", "1.2.0", false},  // not a version: compared as text
      {"1.2", "1.2", true},
      {"v1.2", "1.2", false},
      {"", "1.2.3", false},
      {"1.2.4", "1.2.3", false},
      {"1.9.9", "1.9.9", true},
      {"v9.0.0", "9.0.0", true},
      {"1.2.9", "1.2.3", false},
      {"1.2.3-rc.9", "1.2.3-rc.9", true},
      {"1.2.3-rc.9", "1.2.3-rc.1", false},
      {"1.2.3+build.9", "1.2.3+build.9", true},
  };
  // As the table shows, leading "v"s on either side are ignored when the rest parses as a version;
  // anything else must match as exact text.
  for (const auto& c : cases) {
    EXPECT_EQ(signed_version_matches(c.signed_value, c.release), c.matches)
        << c.signed_value << " vs " << c.release;
  }
}

}  // namespace
}  // namespace tessora::installer
