/*
 * Checks SemanticVersion parsing, its exact error texts and its two orderings. Texts go through v,
 * which fails the test softly on a rejected text. The ordering tests compare neighbours of an
 * ascending list with the comparison operators. compare_precedence skips build metadata, while the
 * operators also weigh it, so two versions can tie in precedence yet still differ and rank apart.
 */
#include "semver/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora {
namespace {

// Records a non-fatal failure naming the text and the parser's error, and reads that error only
// when parsing failed. It then returns a default version so the calling test runs on.
SemanticVersion v(const char* text) {
  auto parsed = SemanticVersion::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : SemanticVersion{};
}

TEST(SemanticVersion, ParsesAllParts) {
  auto version = v("0.4.28-beta.11+build.7");
  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 4u);
  EXPECT_EQ(version.patch, 28u);
  EXPECT_EQ(version.pre_release, (std::vector<std::string>{"beta", "11"}));
  EXPECT_EQ(version.build, (std::vector<std::string>{"build", "7"}));
  EXPECT_EQ(version.to_string(), "0.4.28-beta.11+build.7");
  // The largest 64-bit unsigned value is still accepted; one more is rejected below as too large.
  EXPECT_EQ(v("18446744073709551615.0.0").major, 18446744073709551615u);
  // Each text must come back from to_string exactly as written.
  for (const char* text : {"9.9.9", "0.19.90-rc.9+b9", "99.909.0-9a.x9"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
  EXPECT_EQ(v("19.0.9").patch, 9u);
}

TEST(SemanticVersion, RejectsMalformedText) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty version text"},
      {"1.2", "expected major.minor.patch, found \"1.2\""},
      {"1.2.3.4", "unexpected fourth version number in \"1.2.3.4\""},
      {"v1.2.3", "invalid character in major version number"},
      {"01.2.3", "leading zero in major version number"},
      {"1..3", "empty minor version number"},
      {"1.2.x", "invalid character in patch version number"},
      {"1.2.3-", "empty pre-release identifier"},
      {"1.2.3-beta..1", "empty pre-release identifier"},
      {"1.2.3-01", "leading zero in numeric pre-release identifier"},
      {"1.2.3-be_ta", "invalid character in pre-release identifier"},
      {"1.2.3+", "empty build metadata identifier"},
      {"18446744073709551616.0.0", "major version number is too large"},
  };
  for (const auto& c : cases) {
    auto parsed = SemanticVersion::parse(c.text);
    // Stopping here on an accepted text keeps error() from being read off a successful result.
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
  // Leading zeros are fine in build metadata and in alphanumeric pre-release identifiers.
  EXPECT_TRUE(SemanticVersion::parse("1.2.3-0a+001").ok());
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version ranks strictly below the next one.
  const char* ascending[] = {
      "0.4.9",          "0.4.19",         "0.4.27",
      "0.4.28-alpha",   "0.4.28-alpha.1", "0.4.28-alpha.beta",
      "0.4.28-beta",    "0.4.28-beta.2",  "0.4.28-beta.9",
      "0.4.28-beta.11", "0.4.28-rc.1",    "0.4.28",
      "0.4.28+1",       "0.4.28+build.2", "0.4.29",
      "0.5.0",          "0.9.99",         "1.0.0-0",
      "1.0.0-rc.9",     "1.0.0-rc.10",    "1.0.0",
      "9.0.0",          "10.0.0",
  };
  // Compares each adjacent pair, 22 of them for these 23 versions; the i + 1 bound stops at the
  // last entry, which has no successor.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  EXPECT_EQ(v("0.4.28"), v("0.4.28"));
}

TEST(SemanticVersion, BuildMetadataIsOutsidePrecedence) {
  // Precedence skips build metadata, so "+a" and "+b" tie.
  EXPECT_EQ(compare_precedence(v("0.4.28+1"), v("0.4.28")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("0.4.28+a"), v("0.4.28+b")), std::strong_ordering::equal);
  // ...but decides the total order used for "newer".
  EXPECT_GT(v("0.4.28+1"), v("0.4.28"));
  EXPECT_NE(v("0.4.28+1"), v("0.4.28"));
}

}  // namespace
}  // namespace tessora
