// The window's first frames must have the colour the wrapper page then paints: the two are
// written in two languages, so this holds them together.
#include "shell/loading_screen_color.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tessora {
namespace {

TEST(LoadingScreenColor, IsTheWrapperPageBackground) {
  std::ifstream file(std::string(TESSORA_SOURCE_DIR) + "/src/styles.css");
  ASSERT_TRUE(file) << "src/styles.css not found";
  std::stringstream text;
  text << file.rdbuf();
  const std::string css = text.str();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(css, found, std::regex(R"(--bg:\s*(#[0-9a-fA-F]{6})\s*;)")));
  // The page's body and html use it as their background.
  EXPECT_NE(css.find("background: var(--bg);"), std::string::npos);
  char expected[8];
  std::snprintf(expected, sizeof expected, "#%02x%02x%02x", kLoadingScreenColor.red,
                kLoadingScreenColor.green, kLoadingScreenColor.blue);
  std::string page_color = found[1].str();
  for (char& c : page_color) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(page_color, expected);
}

}  // namespace
}  // namespace tessora
