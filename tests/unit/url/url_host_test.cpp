#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

TEST(ParseHost, DomainsAddressesAndOpaqueHosts) {
  struct Case {
    const char* input;
    bool is_opaque;
    std::optional<std::string> expected;  // nullopt: failure
  };
  const Case cases[] = {
      {"EXAMPLE.com", false, "example.com"},
      {"%41.example", false, "a.example"},
      {"\xE2\x98\x83.net", false, "xn--n3h.net"},
      {"0x7F.0.0.1", false, "127.0.0.1"},
      {"127.1", false, "127.0.0.1"},
      {"4294967295", false, "255.255.255.255"},
      {"4294967296", false, std::nullopt},
      {"1.2.3.08", false, std::nullopt},
      {"a.0x", false, std::nullopt},
      {"1.2.3.4.", false, "1.2.3.4"},
      {"1.2.3.4.5", false, std::nullopt},
      {"[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]"},
      {"[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]"},
      {"[1:0:0:2:0:0:3:4]", false, "[1::2:0:0:3:4]"},
      {"[0:0:0:0:0:0:0:0]", false, "[::]"},
      {"[1:2:3:4:5:6:7:0]", false, "[1:2:3:4:5:6:7:0]"},
      {"[::1:2::]", false, std::nullopt},
      {"[1:2:3:4:5:6:7:8:9]", false, std::nullopt},
      {"[::1.2.3.256]", false, std::nullopt},
      {"[::1", false, std::nullopt},
      {"", false, std::nullopt},
      {"a b", false, std::nullopt},
      {"ex%00ample", false, std::nullopt},
      {"ex%25ample", false, std::nullopt},
      {"a%20b", true, "a%20b"},
      {"A.\xC3\xA9", true, "A.%C3%A9"},
      {"", true, ""},
      {"a b", true, std::nullopt},
      {"[::1]", true, "[::1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.is_opaque ? " (opaque)" : ""));
    const auto host = parse_host(c.input, c.is_opaque);
    if (!c.expected) {
      EXPECT_FALSE(host.ok()) << "parsed as " << (host.ok() ? *host : "");
    } else {
      ASSERT_TRUE(host.ok()) << host.error();
      EXPECT_EQ(*host, *c.expected);
    }
  }
}

// Every forbidden domain code point fails the host, however it is written and whatever else the
// host holds: a non-ASCII neighbour sends the host through IDNA, which must not lose it.
TEST(ParseHost, ForbiddenDomainCodePointsFailAloneAndBesideNonAscii) {
  std::vector<char32_t> forbidden;
  for (char32_t c = 0; c <= 0x1F; ++c) forbidden.push_back(c);
  for (char32_t c : std::u32string_view(U" #%/:<>?@[\\]^|\x7F")) forbidden.push_back(c);
  struct Surrounding {
    const char* name;
    const char* before;
    const char* after;
  };
  const Surrounding surroundings[] = {
      {"ASCII only", "app.tessora.ex", "ample"},
      {"before a soft hyphen", "app.tessora.ex", "ample\xC2\xAD"},
      {"after a soft hyphen",
       "\xC2\xAD"
       "app.tessora.ex",
       "ample"},
      {"beside a letter with an accent", "app.tessora.ex", "ampl\xC3\xA9"},
      {"in a label of its own beside non-ASCII", "\xE2\x98\x83.", ".example"},
      {"beside an ignored format character", "localhost", "\xE2\x81\xA0"},
  };
  const char* hex = "0123456789ABCDEF";
  for (const Surrounding& around : surroundings) {
    for (const char32_t c : forbidden) {
      std::string escaped = "%";
      escaped += hex[(c >> 4) & 0xF];
      escaped += hex[c & 0xF];
      const std::string host = std::string(around.before) + escaped + around.after;
      SCOPED_TRACE(std::string(around.name) + ": " + host);
      const auto parsed = parse_host(host, false);
      EXPECT_FALSE(parsed.ok()) << "parsed as " << (parsed.ok() ? *parsed : "");
      const auto whole = parse_url("https://" + host + "/");
      EXPECT_FALSE(whole.ok()) << "parsed as " << (whole.ok() ? whole->href() : "");
    }
  }
  // The surroundings alone are fine hosts: it is the forbidden code point that fails them.
  for (const Surrounding& around : surroundings) {
    SCOPED_TRACE(around.name);
    EXPECT_TRUE(parse_host(std::string(around.before) + around.after, false).ok());
  }
}

TEST(DomainToAscii, StrictModeAddsDnsLengthLimits) {
  const std::string long_label(64, 'a');
  EXPECT_EQ(domain_to_ascii(long_label + ".example", false).value(), long_label + ".example");
  EXPECT_FALSE(domain_to_ascii(long_label + ".example", true).ok());
  EXPECT_FALSE(domain_to_ascii("a..example", true).ok());
  EXPECT_EQ(domain_to_ascii("a..example", false).value(), "a..example");
  EXPECT_EQ(domain_to_ascii("Fa\xC3\x9F.DE", true).value(), "xn--fa-hia.de");
  EXPECT_FALSE(domain_to_ascii("", false).ok());
  // Hyphen placement is not checked, joiners and bidirectional text are.
  EXPECT_EQ(domain_to_ascii("-x\xE2\x80\xA0--", false).value(), "xn---x---wb7a");
  EXPECT_EQ(domain_to_ascii("\xC3\xA9.ab--c", false).value(), "xn--9ca.ab--c");
  // A label that decodes to something starting with "xn--" is refused.
  EXPECT_FALSE(domain_to_ascii("\xC3\xA9.xn--xn---jqa", false).ok());
  EXPECT_FALSE(domain_to_ascii("a\xE2\x80\x8D"
                               "b.example",
                               false)
                   .ok());
  EXPECT_FALSE(domain_to_ascii("\xD9\x8A"
                               "a",
                               false)
                   .ok());
}

TEST(PercentEncoding, EachSetEscapesItsOwnCodePoints) {
  using E = EncodeSet;
  const std::vector<E> all = {E::C0Control, E::Fragment, E::Query,     E::SpecialQuery,
                              E::Path,      E::Userinfo, E::Component, E::FormUrlencoded};
  struct Case {
    char32_t code_point;
    std::vector<E> escaped_in;
  };
  const Case cases[] = {
      {'a', {}},
      {'~', {E::FormUrlencoded}},
      {'!', {E::FormUrlencoded}},
      {'\'', {E::SpecialQuery, E::FormUrlencoded}},
      {'$', {E::Component, E::FormUrlencoded}},
      {'/', {E::Userinfo, E::Component, E::FormUrlencoded}},
      {'?', {E::Path, E::Userinfo, E::Component, E::FormUrlencoded}},
      {'^', {E::Path, E::Userinfo, E::Component, E::FormUrlencoded}},
      {'`', {E::Fragment, E::Path, E::Userinfo, E::Component, E::FormUrlencoded}},
      {'#', {E::Query, E::SpecialQuery, E::Path, E::Userinfo, E::Component, E::FormUrlencoded}},
      {' ',
       {E::Fragment, E::Query, E::SpecialQuery, E::Path, E::Userinfo, E::Component,
        E::FormUrlencoded}},
      {0x1F, all},
      {0x7F, all},
      {0xE9, all},
  };
  for (const Case& c : cases) {
    for (const E set : all) {
      const bool expected =
          std::find(c.escaped_in.begin(), c.escaped_in.end(), set) != c.escaped_in.end();
      EXPECT_EQ(in_encode_set(c.code_point, set), expected)
          << "U+" << std::hex << static_cast<unsigned>(c.code_point) << " in set "
          << static_cast<int>(set);
    }
  }
}

TEST(PercentEncoding, EncodesUtf8BytesAndDecodesTriplets) {
  EXPECT_EQ(utf8_percent_encode("a b\xC3\xA9/", EncodeSet::Path), "a%20b%C3%A9/");
  EXPECT_EQ(utf8_percent_encode("a b+c", EncodeSet::FormUrlencoded, true), "a+b%2Bc");
  EXPECT_EQ(utf8_percent_encode("\xFF", EncodeSet::C0Control), "%EF%BF%BD");
  EXPECT_EQ(percent_decode("%41%4a%e2%82%AC"), "AJ\xE2\x82\xAC");
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode(utf8_percent_encode("x/?#%\xC3\xA9", EncodeSet::Component)),
            "x/?#%\xC3\xA9");
}

}  // namespace
}  // namespace tessora::url
