/*
 * Unit tests for four updater helpers, each checked on its own against inputs written inline. The
 * first fills endpoint placeholders and encodes the version. The second validates RFC 3339
 * date-times and returns exact error texts. The third reads a release record's known members and
 * reports the first repeated known member. The last gives the fixed description texts of update
 * errors. The tests share no state.
 */
#include <gtest/gtest.h>

#include "updater/endpoint_url.hpp"
#include "updater/record_members.hpp"
#include "updater/rfc3339.hpp"
#include "updater/update_error.hpp"

namespace tessora {
namespace {

// The cases expect both the literal {{name}} form and its percent-encoded %7B%7B...%7D%7D form to
// be replaced, every occurrence and not just the first. The version is percent-encoded byte by
// byte in uppercase hex, so a plus becomes %2B and each control or non-ASCII byte gets its own
// %XX. Unknown names and single-brace forms are left as written.
TEST(EndpointUrlTest, FillsBothPlaceholderFormsAndEncodesTheVersion) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"https://h/api/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D", "0.4.28",
       "https://h/api/windows/x86_64/0.4.28"},
      {"https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", "0.4.28",
       "https://h/windows/x86_64/0.4.28?b=nsis"},
      {"https://h/%7B%7Bbundle_type%7D%7D/{{bundle_type}}", "1.0.0", "https://h/nsis/nsis"},
      {"https://h/{{current_version}}/{{current_version}}", "1.0.0+b.1",
       "https://h/1.0.0%2Bb.1/1.0.0%2Bb.1"},
      {"https://h/{{current_version}}", "1.0.0-\x01\x7f\xc3\xa9", "https://h/1.0.0-%01%7F%C3%A9"},
      {"https://h/{{unknown}}/{target}", "1.0.0", "https://h/{{unknown}}/{target}"},
  };
  for (const auto& [endpoint, version, expected] : cases) {
    // Streaming the endpoint into the failure message names the failing case, since every case
    // reports from this one line.
    EXPECT_EQ(fill_endpoint(endpoint, version), expected) << endpoint;
  }
}

// The accepted forms include lowercase t and z, a space in place of T, a leap day in a leap year,
// second 60 with nine fractional digits, and a numeric offset written with a colon.
TEST(Rfc3339Test, AcceptsDateTimesOnly) {
  for (const char* good : {"2026-12-14T06:00:00Z", "2026-12-14t06:00:00z", "2026-12-14 06:00:00Z",
                           "2024-02-29T23:59:60.123456789-05:30", "2026-01-01T00:00:00+00:00"}) {
    EXPECT_TRUE(check_rfc3339_date_time(good).ok()) << good;
  }
  // Each rejection must carry one exact message. The texts separate running out of input, a bad
  // character (a dot with no digits, slashes, an offset without a colon), extra text after a
  // complete value, and a field out of range: 29 February 2025, month 13, hour 24, or offset hour
  // 24.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "premature end of input"},
      {"2026-12-14", "premature end of input"},
      {"2026-12-14T06:00:00", "premature end of input"},
      {"2026-12-14T06:00:00.Z", "input contains invalid characters"},
      {"2026/12/14T06:00:00Z", "input contains invalid characters"},
      {"2026-12-14T06:00:00+0100", "input contains invalid characters"},
      {"2026-12-14T06:00:00Zjunk", "trailing input"},
      {"2025-02-29T00:00:00Z", "input is out of range"},
      {"2026-13-01T00:00:00Z", "input is out of range"},
      {"2026-12-14T24:00:00Z", "input is out of range"},
      {"2026-12-14T06:00:00+24:00", "input is out of range"},
  };
  for (const auto& [text, why] : bad) {
    const auto checked = check_rfc3339_date_time(text);
    // ASSERT ends this case before error() is read from a result that succeeded.
    ASSERT_FALSE(checked.ok()) << text;
    EXPECT_EQ(checked.error(), why) << text;
  }
}

// Only version, notes and platforms are kept, so the map holds three members. Containers are
// stored as an empty array or object of the same kind, and platform entries are read separately.
// The repeated unknown a is ignored, and the url repeated inside entry k is the first repeated
// known member. The later k replaces the earlier one, leaving a signature and no url. Entry j, an
// array, is kept empty, and urls nested deeper in arrays are not read.
TEST(RecordMembersTest, KeepsTheRecordsMembersAndItsFirstMemberGivenTwice) {
  const auto read = read_record_members(
      R"({"a": 1, "a": 2, "version": "1.0.0", "notes": [1, {"x": 2}],
          "platforms": {"k": {"url": 1, "url": "u", "deep": [[{"url": 3}]]}, "k": {"signature": "s"},
                        "j": [{"url": 4}]},
          "l": [{"z": 1, "z": 1, "version": 5}]})");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->value.is_object());
  EXPECT_EQ(read->first_duplicate, "url");
  ASSERT_EQ(read->members.size(), 3u);
  EXPECT_EQ(read->members.at("version"), "1.0.0");
  EXPECT_EQ(read->members.at("notes"), nlohmann::json::array());
  EXPECT_EQ(read->members.at("platforms"), nlohmann::json::object());
  ASSERT_EQ(read->platforms.size(), 2u);
  EXPECT_FALSE(read->platforms.at("k").url.has_value());
  EXPECT_EQ(read->platforms.at("k").signature, nlohmann::json("s"));
  EXPECT_EQ(read->platforms.at("j").value, nlohmann::json::array());

  // A repeated name is reported as version because name stands in for it. Repeats of unknown
  // members at either level give none. The repeated signature inside platforms precedes the
  // top-level url repeat, so order of appearance decides. A top-level array yields no duplicate
  // even though its object repeats version.
  const std::vector<std::pair<std::string, std::optional<std::string>>> duplicates = {
      {R"({"notes": "a", "x": 1, "notes": "b"})", "notes"},
      {R"({"name": "1", "name": "2"})", "version"},
      {R"({"x": 1, "x": 2, "platforms": {"k": {"y": 1, "y": 2}, "k": {}}})", std::nullopt},
      {R"({"platforms": {"k": {"signature": 1, "signature": 2}}, "url": 1, "url": 2})",
       "signature"},
      {R"([{"version": 1, "version": 2}])", std::nullopt},
  };
  for (const auto& [text, first] : duplicates) {
    const auto members = read_record_members(text);
    ASSERT_TRUE(members.has_value()) << text;
    EXPECT_EQ(members->first_duplicate, first) << text;
  }

  // Each input must fail to parse: empty text, markup, a missing value, two values in a row, a
  // string holding a byte that is not valid UTF-8, and unbalanced brackets.
  for (const char* not_json : {"", "<html>", "{\"a\": }", "{} {}", "\"\xff\"", "[[[]]"}) {
    EXPECT_FALSE(read_record_members(not_json).has_value()) << not_json;
  }
}

// A download status is wrapped in backticks after a fixed prefix, the extract path error is one
// fixed sentence, and a network error describes as its message unchanged.
TEST(UpdateErrorTest, DescribesWithTheFixedTexts) {
  EXPECT_EQ(UpdateError::download_status("404 Not Found").describe(),
            "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(UpdateError::extract_path().describe(),
            "Failed to determine updater package extract path.");
  EXPECT_EQ(UpdateError::network("error sending request for url (https://x/)").describe(),
            "error sending request for url (https://x/)");
}

}  // namespace
}  // namespace tessora
