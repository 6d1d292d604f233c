// Runs the web-platform-tests URL Pattern data set: each entry compiles a pattern, compares the
// normalized component strings, then tests and executes it against the entry's inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "conformance_data.hpp"
#include "url/parsed_url.hpp"
#include "urlpattern/url_pattern.hpp"

namespace tessora {
namespace {

using nlohmann::json;

constexpr const char* kDataFile = "urlpatterntestdata.json";
const std::vector<std::string> kComponents = {"protocol", "username", "password", "hostname",
                                              "port",     "pathname", "search",   "hash"};

// Entries this library knowingly does not pass, by the entry's pattern and inputs as JSON text.
const std::map<std::string, std::string>& known_skips() {
  static const std::map<std::string, std::string> skips = {};
  return skips;
}

struct Entry {
  std::size_t index;
  json data;
};

void PrintTo(const Entry& entry, std::ostream* os) {
  *os << "entry " << entry.index;
}

bool is_surrogate_escape(const std::string& text, std::size_t i, char first_hex_low,
                         char first_hex_high) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 3])));
  return a == 'D' && b >= first_hex_low && b <= first_hex_high;
}

// The data holds lone UTF-16 surrogates, which a script's string conversion turns into U+FFFD
// before the pattern sees them; JSON parsers for UTF-8 reject them, so they are replaced first.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (is_surrogate_escape(text, i, '8', 'B')) {
      if (is_surrogate_escape(text, i + 6, 'C', 'F')) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
      continue;
    }
    if (is_surrogate_escape(text, i, 'C', 'F')) {
      out += "\\uFFFD";
      i += 6;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::vector<Entry> load_entries() {
  std::ifstream in(conformance::table(kDataFile));
  if (!in) return {};
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const json all = json::parse(replace_lone_surrogates(raw));
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < all.size(); ++i) entries.push_back(Entry{i, all[i]});
  return entries;
}

UrlPatternInit init_from(const json& j) {
  UrlPatternInit init;
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"protocol", &init.protocol}, {"username", &init.username}, {"password", &init.password},
      {"hostname", &init.hostname}, {"port", &init.port},         {"pathname", &init.pathname},
      {"search", &init.search},     {"hash", &init.hash},         {"baseURL", &init.base_url}};
  for (const auto& [key, field] : fields) {
    if (j.contains(key)) *field = j.at(key).get<std::string>();
  }
  return init;
}

std::string pattern_property(const UrlPattern& p, const std::string& component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& r,
                                                  const std::string& component) {
  if (component == "protocol") return r.protocol;
  if (component == "username") return r.username;
  if (component == "password") return r.password;
  if (component == "hostname") return r.hostname;
  if (component == "port") return r.port;
  if (component == "pathname") return r.pathname;
  if (component == "search") return r.search;
  return r.hash;
}

// The URL API getter of a base URL, without the separators the pattern components leave out.
std::string base_component(const url::ParsedUrl& base, const std::string& component) {
  if (component == "protocol") return base.scheme;
  if (component == "hostname") return base.hostname();
  if (component == "port") return base.port_text();
  if (component == "pathname") return base.pathname();
  if (component == "search") return base.query.value_or("");
  return base.fragment.value_or("");
}

Result<UrlPattern, UrlPatternError> construct(const json& args) {
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  UrlPatternOptions options;
  std::optional<std::string> base;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].is_object()) {
      options.ignore_case = args[i].value("ignoreCase", false);
    } else if (i == 1) {
      base = args[i].get<std::string>();
    }
  }
  // Three arguments with the options in the middle: a script would pass the options object
  // where the base URL text belongs.
  if (args.size() == 3 && args[1].is_object()) base = "[object Object]";
  if (args[0].is_string()) {
    const std::string text = args[0].get<std::string>();
    if (base) return UrlPattern::create(text, std::string_view(*base), options);
    return UrlPattern::create(text, std::nullopt, options);
  }
  if (base)
    return Err{UrlPatternError{UrlPatternErrorKind::BaseUrl, "base URL beside a dictionary"}};
  return UrlPattern::create(init_from(args[0]), options);
}

Result<std::optional<UrlPatternResult>, UrlPatternError> run_exec(const UrlPattern& p,
                                                                  const json& inputs) {
  if (inputs.empty()) return p.exec(UrlPatternInit{});
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  const auto base_view = base ? std::optional<std::string_view>(*base) : std::nullopt;
  if (inputs[0].is_string()) return p.exec(inputs[0].get<std::string>(), base_view);
  return p.exec(init_from(inputs[0]), base_view);
}

Result<bool, UrlPatternError> run_test(const UrlPattern& p, const json& inputs) {
  if (inputs.empty()) return p.test(UrlPatternInit{});
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  const auto base_view = base ? std::optional<std::string_view>(*base) : std::nullopt;
  if (inputs[0].is_string()) return p.test(inputs[0].get<std::string>(), base_view);
  return p.test(init_from(inputs[0]), base_view);
}

std::string expected_pattern_string(const json& entry, const std::string& component) {
  const json& pattern = entry.at("pattern");
  const json expected_obj = entry.value("expected_obj", json::object());
  if (expected_obj.contains(component)) return expected_obj.at(component).get<std::string>();
  const json empties = entry.value("exactly_empty_components", json::array());
  for (const auto& e : empties) {
    if (e == component) return "";
  }
  std::optional<url::ParsedUrl> base;
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = url::parse_url(pattern[0]["baseURL"].get<std::string>()).value();
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = url::parse_url(pattern[1].get<std::string>()).value();
  }
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  if (!pattern.empty() && pattern[0].is_object()) {
    if (pattern[0].contains(component) && !pattern[0][component].get<std::string>().empty()) {
      return pattern[0][component].get<std::string>();
    }
    for (const auto& c : earlier.at(component)) {
      if (pattern[0].contains(c)) return "*";
    }
  }
  if (base && component != "username" && component != "password")
    return base_component(*base, component);
  return "*";
}

std::string entry_key(const json& entry) {
  return entry.at("pattern").dump() + " " + entry.value("inputs", json::array()).dump();
}

class WptUrlPattern : public ::testing::TestWithParam<Entry> {};

TEST_P(WptUrlPattern, Conforms) {
  const json& entry = GetParam().data;
  const std::string key = entry_key(entry);
  SCOPED_TRACE(key);
  if (auto it = known_skips().find(key); it != known_skips().end()) GTEST_SKIP() << it->second;

  auto pattern = construct(entry.at("pattern"));
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    EXPECT_FALSE(pattern.ok()) << "compiled although the pattern is invalid";
    return;
  }
  ASSERT_TRUE(pattern.ok()) << pattern.error().message();
  for (const auto& component : kComponents) {
    EXPECT_EQ(pattern_property(*pattern, component), expected_pattern_string(entry, component))
        << "component " << component;
  }
  if (!entry.contains("inputs")) return;
  const json& inputs = entry.at("inputs");
  const json& expected = entry.at("expected_match");
  if (expected == "error") {
    EXPECT_FALSE(run_test(*pattern, inputs).ok());
    EXPECT_FALSE(run_exec(*pattern, inputs).ok());
    return;
  }
  auto tested = run_test(*pattern, inputs);
  ASSERT_TRUE(tested.ok()) << tested.error().message();
  EXPECT_EQ(*tested, !expected.is_null());
  auto executed = run_exec(*pattern, inputs);
  ASSERT_TRUE(executed.ok()) << executed.error().message();
  if (expected.is_null()) {
    EXPECT_FALSE(executed->has_value());
    return;
  }
  ASSERT_TRUE(executed->has_value());
  const UrlPatternResult& result = **executed;

  const json expected_inputs = expected.contains("inputs") ? expected["inputs"] : inputs;
  ASSERT_EQ(result.inputs.size(), expected_inputs.size());
  for (std::size_t i = 0; i < result.inputs.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&result.inputs[i])) {
      EXPECT_EQ(*text, expected_inputs[i].get<std::string>());
    } else {
      EXPECT_EQ(std::get<UrlPatternInit>(result.inputs[i]), init_from(expected_inputs[i]));
    }
  }

  const json empties = entry.value("exactly_empty_components", json::array());
  for (const auto& component : kComponents) {
    json want;
    if (expected.contains(component)) {
      want = expected[component];
    } else {
      want = {{"input", ""}, {"groups", json::object()}};
      if (std::find(empties.begin(), empties.end(), component) == empties.end())
        want["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& got = result_component(result, component);
    EXPECT_EQ(got.input, want["input"].get<std::string>()) << "input of " << component;
    std::map<std::string, std::optional<std::string>> got_groups(got.groups.begin(),
                                                                 got.groups.end());
    std::map<std::string, std::optional<std::string>> want_groups;
    for (const auto& [name, value] : want["groups"].items()) {
      want_groups[name] =
          value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
    }
    EXPECT_EQ(got_groups, want_groups) << "groups of " << component;
  }
}

std::string case_name(const ::testing::TestParamInfo<Entry>& info) {
  return "entry_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(DataSet, WptUrlPattern, ::testing::ValuesIn(load_entries()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WptUrlPattern);

// Without the table the suite above has no cases at all; this test is what says so.
TEST(WptUrlPatternData, IsPresent) {
  std::ifstream in(conformance::table(kDataFile));
  if (!in) return conformance::table_missing(conformance::table(kDataFile));
  EXPECT_GT(load_entries().size(), 0u);
}

}  // namespace
}  // namespace tessora
