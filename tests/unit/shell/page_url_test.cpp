#include <gtest/gtest.h>

#include "webkit/window_spec.hpp"

namespace tessora {
namespace {

TEST(PageUrl, PathsResolveOnTheLocalOriginAndUrlsStayAsTheyAre) {
  struct Case {
    const char* path;
    const char* resolved;
  };
  // Both "index.html" and "/index.html" give the same URL, so a leading slash adds no second
  // separator.
  const Case cases[] = {
      {"index.html", "tessora://tessora.localhost/index.html"},
      {"/index.html", "tessora://tessora.localhost/index.html"},
      {"index.html?target=http://localhost:3000/login",
       "tessora://tessora.localhost/index.html?target=http://localhost:3000/login"},
      {"https://app.example/login", "https://app.example/login"},
      {"tessora://tessora.localhost/other.html", "tessora://tessora.localhost/other.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageUrl::app_path(c.path).resolve("tessora://tessora.localhost"), c.resolved)
        << c.path;
  }
}

}  // namespace
}  // namespace tessora
