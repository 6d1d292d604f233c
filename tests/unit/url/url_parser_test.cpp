#include <gtest/gtest.h>

#include <string>

#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

ParsedUrl must_parse(std::string_view input, const ParsedUrl* base = nullptr) {
  auto parsed = parse_url(input, base);
  EXPECT_TRUE(parsed.ok()) << "failed to parse " << input;
  return parsed.ok() ? std::move(parsed).value() : ParsedUrl{};
}

// What the navigation filter reads: the scheme in lower case and the host in canonical form.
TEST(ParseUrl, SchemeAndHostAsTheNavigationFilterReadsThem) {
  struct Case {
    const char* input;
    const char* scheme;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"HTTP://LOCALHOST:3000/x", "http", "localhost"},
      {"https://127.0.0.1:8443/", "https", "127.0.0.1"},
      {"http://127.1/", "http", "127.0.0.1"},
      {"http://0x7f.1/", "http", "127.0.0.1"},
      {"http://2130706433/", "http", "127.0.0.1"},
      {"http://0177.0.0.1/", "http", "127.0.0.1"},
      {"http://127.0.0.2/", "http", "127.0.0.2"},
      {"http://0.0.0.0/", "http", "0.0.0.0"},
      {"http://[::1]/", "http", "[::1]"},
      {"http://[0:0:0:0:0:0:0:1]:3000/", "http", "[::1]"},
      {"http://localhost./", "http", "localhost."},
      {"https://XN--BCHER-KVA.Example/", "https", "xn--bcher-kva.example"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "https", "xn--bcher-kva.example"},
      {"https://Deep.Sub.Auth.Example/path", "https", "deep.sub.auth.example"},
      {"http://user:pw@localhost:3000/p?q#f", "http", "localhost"},
      {"file:///C:/x", "file", ""},
      {"file://localhost/etc", "file", ""},
      {"tessora://tessora.localhost/index.html", "tessora", "tessora.localhost"},
      {"about:blank", "about", std::nullopt},
      {"data:text/html,hi", "data", std::nullopt},
      {"mailto:desk@salon.example", "mailto", std::nullopt},
      {"blob:https://a.example/uuid", "blob", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ParsedUrl url = must_parse(c.input);
    EXPECT_EQ(url.scheme_text(), c.scheme);
    EXPECT_EQ(url.host_text(), c.host);
  }
}

TEST(ParseUrl, RejectsInvalidInputWithOneErrorText) {
  const char* const cases[] = {
      "",
      "/relative/without/base",
      "http://",
      "http://[::1",
      "http://[::1::]/",
      "http://a b/",
      "http://a<b/",
      "http://1.2.3.4.5/",
      "http://256.0.0.1/",
      "http://4294967296/",
      "http://1.2.3.08/",
      "http://ex%00ample/",
      "https://xn--a.\xC3\x9F/",
      "http://user@/",
      "http://example.com:65536/",
      "http://example.com:8a/",
      "http://\xFF.example/",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    const auto parsed = parse_url(input);
    ASSERT_FALSE(parsed.ok()) << "parsed as " << parsed->href();
    EXPECT_EQ(parsed.error(), "Invalid URL");
  }
}

TEST(ParseUrl, ResolvesRelativeReferencesAgainstTheBase) {
  const ParsedUrl base = must_parse("http://a/b/c/d;p?q");
  const std::pair<const char*, const char*> cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"../../../../g", "http://a/g"},
      {"..", "http://a/b/"},
      {"%2e%2E/g", "http://a/b/g"},
      {"\\\\other\\x", "http://other/x"},
      {"https:g", "https://g/"},
      {"http:g", "http://a/b/c/g"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(must_parse(input, &base).href(), expected);
  }
}

TEST(ParseUrl, FileUrlsKeepTheirDriveLetter) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///C|/x/../..", "file:///C:/"},
      {"file:c:\\dir\\file", "file:///c:/dir/file"},
      {"file://localhost/C:/a", "file:///C:/a"},
      {"file://server/share", "file://server/share"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(must_parse(input).href(), expected);
  }
  const ParsedUrl base = must_parse("file:///C:/dir/page.html");
  EXPECT_EQ(must_parse("/other", &base).href(), "file:///C:/other");
  EXPECT_EQ(must_parse("..\\..\\..", &base).href(), "file:///C:/");
}

TEST(ParseUrl, OpaquePathsAreKeptAsWritten) {
  const ParsedUrl url = must_parse("mailto:Desk@Salon.Example?subject=a b#top");
  EXPECT_TRUE(url.has_opaque_path());
  EXPECT_EQ(url.pathname(), "Desk@Salon.Example");
  EXPECT_EQ(url.search(), "?subject=a%20b");
  EXPECT_EQ(url.hash(), "#top");
  EXPECT_FALSE(url.host.has_value());
  // A relative reference needs a hierarchical base; only a fragment can follow an opaque one.
  EXPECT_FALSE(parse_url("other", &url).ok());
  EXPECT_EQ(must_parse("#x", &url).href(), "mailto:Desk@Salon.Example?subject=a%20b#x");
}

TEST(ParseUrl, SerializesComponentsAndOrigin) {
  const ParsedUrl url = must_parse("HTTPS://us er:p@ss@App.Example:443/a/./b/../c d?q=\"1\"'#f`");
  EXPECT_EQ(url.href(), "https://us%20er:p%40ss@app.example/a/c%20d?q=%221%22%27#f%60");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.username, "us%20er");
  EXPECT_EQ(url.password, "p%40ss");
  EXPECT_EQ(url.host_and_port(), "app.example");
  EXPECT_EQ(url.port_text(), "");
  EXPECT_FALSE(url.port.has_value());
  EXPECT_EQ(url.pathname(), "/a/c%20d");
  EXPECT_EQ(url.origin(), "https://app.example");

  const std::pair<const char*, const char*> origins[] = {
      {"http://localhost:3000/login", "http://localhost:3000"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"blob:https://a.example:8443/uuid", "https://a.example:8443"},
      {"blob:data:text/plain,x", "null"},
      {"file:///C:/x", "null"},
      {"tessora://tessora.localhost/", "null"},
      {"about:blank", "null"},
  };
  for (const auto& [input, origin] : origins) {
    SCOPED_TRACE(input);
    EXPECT_EQ(must_parse(input).origin(), origin);
  }
}

TEST(ParseUrl, PathThatLooksLikeAHostReadsBackUnchanged) {
  const ParsedUrl url = must_parse("web+demo:/.//not-a-host/");
  EXPECT_EQ(url.href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(url.pathname(), "//not-a-host/");
  EXPECT_FALSE(url.host.has_value());
  EXPECT_EQ(must_parse(url.href()), url);
}

TEST(ParseUrl, InvalidUtf8BecomesTheReplacementCharacter) {
  // Overlong form, lone continuation byte, truncated sequence: one U+FFFD each.
  EXPECT_EQ(must_parse("http://h/\xC0\xAF\x80\xE2\x82").pathname(),
            "/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(must_parse("http://h/?\xFF").search(), "?%EF%BF%BD");
}

TEST(ParseUrl, ControlCharactersAroundAndInsideAreDropped) {
  EXPECT_EQ(must_parse(" \t\x01http://h\n/a\tb\r \x1F").href(), "http://h/ab");
}

TEST(BasicUrlParse, StateOverridesChangeOnePart) {
  ParsedUrl url = must_parse("https://a.example:8080/p");
  EXPECT_TRUE(basic_url_parse("9090abc", nullptr, url, ParserState::Port));
  EXPECT_EQ(url.port, 9090);
  EXPECT_FALSE(basic_url_parse("b.example:1", nullptr, url, ParserState::Hostname));
  EXPECT_EQ(url.host, "a.example");
  EXPECT_TRUE(basic_url_parse("B.Example", nullptr, url, ParserState::Hostname));
  EXPECT_EQ(url.host, "b.example");
  EXPECT_FALSE(basic_url_parse("1nvalid:", nullptr, url, ParserState::SchemeStart));
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.href(), "https://b.example:9090/p");

  // A fresh URL with only a scheme, as a pattern library canonicalizes one component at a time.
  ParsedUrl dummy;
  dummy.scheme = "https";
  EXPECT_TRUE(basic_url_parse("/a/../b c", nullptr, dummy, ParserState::PathStart));
  EXPECT_EQ(dummy.pathname(), "/b%20c");
}

TEST(SchemeTables, SpecialSchemesAndDefaultPorts) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt},
  };
  for (const auto& [scheme, port] : cases) {
    EXPECT_TRUE(is_special_scheme(scheme)) << scheme;
    EXPECT_EQ(default_port(scheme), port) << scheme;
  }
  for (const char* scheme : {"tessora", "HTTP", "blob", "data", ""}) {
    EXPECT_FALSE(is_special_scheme(scheme)) << scheme;
    EXPECT_FALSE(default_port(scheme).has_value()) << scheme;
  }
}

}  // namespace
}  // namespace tessora::url
