#include <gtest/gtest.h>

#include <string>

#include "url/parsed_url.hpp"

namespace tessora::url {
namespace {

using Setter = void (*)(ParsedUrl&, std::string_view);

struct SetterCase {
  const char* start;
  Setter setter;
  const char* setter_name;
  const char* value;
  const char* expected;
};

#define SETTER(fn) fn, #fn

TEST(UrlSetters, ChangeOnePartOrNothing) {
  const SetterCase cases[] = {
      {"https://a.example/", SETTER(set_protocol), "http", "http://a.example/"},
      {"http://a.example:443/", SETTER(set_protocol), "https:", "https://a.example/"},
      {"https://a.example/", SETTER(set_protocol), "web+demo", "https://a.example/"},
      {"mailto:x", SETTER(set_protocol), "https", "mailto:x"},
      {"https://u@a.example/", SETTER(set_protocol), "file", "https://u@a.example/"},
      {"https://a.example/", SETTER(set_protocol), "1http", "https://a.example/"},

      {"https://a.example/", SETTER(set_username), "us er@", "https://us%20er%40@a.example/"},
      {"https://u:p@a.example/", SETTER(set_username), "", "https://:p@a.example/"},
      {"file:///x", SETTER(set_username), "u", "file:///x"},
      {"https://u@a.example/", SETTER(set_password), "p:w", "https://u:p%3Aw@a.example/"},
      {"https://u:p@a.example/", SETTER(set_password), "", "https://u@a.example/"},

      {"https://a.example/p", SETTER(set_host), "B.Example:8080", "https://b.example:8080/p"},
      // The host is applied before the port fails, as in the URL API.
      {"https://a.example:1/p", SETTER(set_host), "c.example:99999", "https://c.example:1/p"},
      {"https://a.example/p", SETTER(set_host), "", "https://a.example/p"},
      {"https://a.example/p", SETTER(set_host), "a b", "https://a.example/p"},
      {"mailto:x", SETTER(set_host), "a.example", "mailto:x"},
      {"https://a.example:8080/", SETTER(set_hostname), "b.example:1", "https://a.example:8080/"},
      {"https://a.example:8080/", SETTER(set_hostname), "127.1", "https://127.0.0.1:8080/"},

      {"https://a.example/", SETTER(set_port), "8080abc", "https://a.example:8080/"},
      {"https://a.example:8080/", SETTER(set_port), "", "https://a.example/"},
      {"https://a.example:8080/", SETTER(set_port), "443", "https://a.example/"},
      {"https://a.example:8080/", SETTER(set_port), "99999", "https://a.example:8080/"},
      {"https://a.example:8080/", SETTER(set_port), "x1", "https://a.example:8080/"},
      {"file:///x", SETTER(set_port), "1", "file:///x"},

      {"https://a.example/x?q", SETTER(set_pathname), "/a b/../c", "https://a.example/c?q"},
      {"https://a.example/x", SETTER(set_pathname), "no-slash", "https://a.example/no-slash"},
      {"mailto:x", SETTER(set_pathname), "/y", "mailto:x"},

      {"https://a.example/?x", SETTER(set_search), "?a b'", "https://a.example/?a%20b%27"},
      {"web+demo://h/?x", SETTER(set_search), "a b'#", "web+demo://h/?a%20b'%23"},
      {"https://a.example/?x#f", SETTER(set_search), "", "https://a.example/#f"},
      {"https://a.example/#x", SETTER(set_hash), "#a b", "https://a.example/#a%20b"},
      {"https://a.example/?q#x", SETTER(set_hash), "", "https://a.example/?q"},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(std::string(c.setter_name) + "(\"" + c.value + "\") on " + c.start);
    auto url = parse_url(c.start);
    ASSERT_TRUE(url.ok());
    c.setter(*url, c.value);
    EXPECT_EQ(url->href(), c.expected);
    // Whatever a setter did, the result reads back as itself.
    const auto reparsed = parse_url(url->href());
    ASSERT_TRUE(reparsed.ok());
    EXPECT_EQ(*reparsed, *url);
  }
}

}  // namespace
}  // namespace tessora::url
