// The web-platform-tests data files, run as tables. They live outside the project
// (conformance_data.hpp says where they are looked for and what a missing one does).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "conformance_data.hpp"
#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

bool is_escape_at(const std::string& text, std::size_t i) {
  return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u';
}
unsigned escape_value(const std::string& text, std::size_t i) {
  return static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
}

// Some inputs hold lone surrogates, which a web page hands to the URL parser as U+FFFD; the JSON
// reader refuses them, so they are replaced before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (is_escape_at(text, i)) {
      const unsigned value = escape_value(text, i);
      const bool high = value >= 0xD800 && value <= 0xDBFF;
      const bool low = value >= 0xDC00 && value <= 0xDFFF;
      if (high && is_escape_at(text, i + 6) && escape_value(text, i + 6) >= 0xDC00 &&
          escape_value(text, i + 6) <= 0xDFFF) {
        out += text.substr(i, 12);
        i += 11;
        continue;
      }
      if (high || low) {
        out += "\\uFFFD";
        i += 5;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<nlohmann::json> load(const char* name) {
  std::ifstream in(conformance::table(name));
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(replace_lone_surrogates(text));
}

// Cases we knowingly do not pass, keyed by input, each with its reason.
using KnownSkips = std::map<std::string, std::string>;

constexpr const char* kUnassignedInIcu =
    "the CJK ideograph is newer than the Unicode 15.0 data of Debian's ICU 72, which treats it as "
    "unassigned and so disallowed";
const KnownSkips kIdnaSkips = {
    {"", "an empty host cannot be written into a URL: \"https:///x\" reads \"x\" as the host"},
    {"\U0003293120.\u97F3.\uA8661.", kUnassignedInIcu},
    {"\U00032B9A9\uA369\u17D3.SS", kUnassignedInIcu},
    {"\U00032B9A9\uA369\u17D3.ss", kUnassignedInIcu},
};

TEST(UrlConformance, UrlTestData) {
  const auto data = load("urltestdata.json");
  if (!data) return conformance::table_missing(conformance::table("urltestdata.json"));
  int checked = 0;
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;  // comment lines
    const std::string input = entry.at("input").get<std::string>();
    SCOPED_TRACE("input: " + input);
    std::optional<ParsedUrl> base;
    if (!entry.at("base").is_null()) {
      auto parsed_base = parse_url(entry.at("base").get<std::string>());
      ASSERT_TRUE(parsed_base.ok()) << "base must parse: " << entry.at("base");
      base = std::move(parsed_base).value();
    }
    const auto parsed = parse_url(input, base ? &*base : nullptr);
    ++checked;
    if (entry.value("failure", false)) {
      EXPECT_FALSE(parsed.ok()) << "parsed as " << (parsed.ok() ? parsed->href() : "");
      if (!parsed.ok()) {
        EXPECT_EQ(parsed.error(), "Invalid URL");
      }
      continue;
    }
    if (!parsed.ok()) {
      ADD_FAILURE() << "failed to parse, expected " << entry.at("href");
      continue;
    }
    const ParsedUrl& url = *parsed;
    EXPECT_EQ(url.href(), entry.at("href").get<std::string>());
    if (entry.contains("origin")) {
      EXPECT_EQ(url.origin(), entry.at("origin").get<std::string>());
    }
    EXPECT_EQ(url.protocol(), entry.at("protocol").get<std::string>());
    EXPECT_EQ(url.username, entry.at("username").get<std::string>());
    EXPECT_EQ(url.password, entry.at("password").get<std::string>());
    EXPECT_EQ(url.host_and_port(), entry.at("host").get<std::string>());
    EXPECT_EQ(url.hostname(), entry.at("hostname").get<std::string>());
    EXPECT_EQ(url.port_text(), entry.at("port").get<std::string>());
    EXPECT_EQ(url.pathname(), entry.at("pathname").get<std::string>());
    EXPECT_EQ(url.search(), entry.at("search").get<std::string>());
    EXPECT_EQ(url.hash(), entry.at("hash").get<std::string>());
    // Serializing and parsing again gives the same URL.
    const auto reparsed = parse_url(url.href());
    EXPECT_TRUE(reparsed.ok() && reparsed->href() == url.href())
        << "does not read back: " << url.href();
  }
  EXPECT_GT(checked, 0) << "the data file held no cases";
}

// Query and fragment of a special URL carry the UTF-8 percent-encoding of the input.
TEST(UrlConformance, PercentEncoding) {
  const auto data = load("percent-encoding.json");
  if (!data) return conformance::table_missing(conformance::table("percent-encoding.json"));
  int checked = 0;
  for (const auto& entry : *data) {
    if (!entry.is_object() || !entry.at("output").contains("utf-8")) continue;
    const std::string input = entry.at("input").get<std::string>();
    const std::string output = entry.at("output").at("utf-8").get<std::string>();
    SCOPED_TRACE("input: " + input);
    ++checked;
    const auto parsed = parse_url("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!parsed.ok()) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    EXPECT_EQ(parsed->search(), "?" + output);
    EXPECT_EQ(parsed->hash(), "#" + output);
  }
  EXPECT_GT(checked, 0) << "the data file held no cases";
}

// The host of "https://<input>/x" must come out as `output`, or the URL must fail when `output` is
// null; the same holds for the host parser and the host setter.
void run_host_table(const nlohmann::json& data, const KnownSkips& skips) {
  int checked = 0;
  std::size_t skipped = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry.at("input").get<std::string>();
    if (skips.count(input) != 0) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE("input: " + input);
    ++checked;
    const auto parsed = parse_url("https://" + input + "/x");
    const auto host = parse_host(input, false);
    if (entry.at("output").is_null()) {
      EXPECT_FALSE(parsed.ok()) << "parsed host " << (parsed.ok() ? parsed->hostname() : "");
      EXPECT_FALSE(host.ok());
      continue;
    }
    const std::string output = entry.at("output").get<std::string>();
    if (!parsed.ok()) {
      ADD_FAILURE() << "failed to parse, expected " << output;
      continue;
    }
    EXPECT_EQ(parsed->host_and_port(), output);
    EXPECT_EQ(parsed->hostname(), output);
    EXPECT_EQ(parsed->pathname(), "/x");
    EXPECT_EQ(host.ok() ? *host : host.error(), output);
    auto with_setter = *parse_url("https://x/x");
    set_host(with_setter, input);
    EXPECT_EQ(with_setter.hostname(), output);
  }
  EXPECT_GT(checked, 0) << "the data file held no cases";
  EXPECT_EQ(skipped, skips.size())
      << "a skipped case is no longer in the data file: drop it from the list";
}

TEST(UrlConformance, ToAscii) {
  const auto data = load("toascii.json");
  if (!data) return conformance::table_missing(conformance::table("toascii.json"));
  run_host_table(*data, {});
}

TEST(UrlConformance, IdnaTestV2) {
  const auto data = load("IdnaTestV2.json");
  if (!data) return conformance::table_missing(conformance::table("IdnaTestV2.json"));
  run_host_table(*data, kIdnaSkips);
}

}  // namespace
}  // namespace tessora::url
