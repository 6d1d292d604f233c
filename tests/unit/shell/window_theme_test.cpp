// The GTK theme settings that a window's theme choice gives under each GTK_THEME of the system.
#include "webkit/window_theme.hpp"

#include <gtest/gtest.h>

namespace tessora {
namespace {

// One row per expectation: the window's choice, the GTK_THEME value (nullopt when unset), the
// theme name GTK should get, and whether dark is preferred.
struct ThemeCase {
  WindowTheme theme;
  std::optional<std::string> system;
  std::optional<std::string> name;  // nothing: GTK's settings stay as they are
  bool prefer_dark;
};

TEST(WindowTheme, EachChoiceUnderEachSystemTheme) {
  // Light gives Adwaita whatever the system names. Dark keeps a named system theme (Arc stays Arc)
  // and falls back to Adwaita. FollowSystem acts only when the variable has a theme name, and
  // prefers dark only for a dark variant.
  const ThemeCase cases[] = {
      {WindowTheme::Light, std::nullopt, "Adwaita", false},
      {WindowTheme::Light, "Adwaita:dark", "Adwaita", false},
      {WindowTheme::Light, "HighContrastInverse", "Adwaita", false},
      {WindowTheme::Light, "", "Adwaita", false},
      {WindowTheme::Dark, std::nullopt, "Adwaita", true},
      {WindowTheme::Dark, "Arc", "Arc", true},
      {WindowTheme::FollowSystem, std::nullopt, std::nullopt, false},
      {WindowTheme::FollowSystem, "", std::nullopt, false},
      {WindowTheme::FollowSystem, ":dark", std::nullopt, false},
      {WindowTheme::FollowSystem, "Adwaita:dark", "Adwaita", true},
      {WindowTheme::FollowSystem, "Arc", "Arc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system.value_or("(unset)") + " theme " +
                 std::to_string(static_cast<int>(c.theme)));
    auto choice = gtk_theme_for(c.theme, c.system);
    // A choice comes back exactly when a name is expected, so the continue below skips only the
    // rows where GTK is left alone.
    ASSERT_EQ(choice.has_value(), c.name.has_value());
    if (!choice) continue;
    EXPECT_EQ(choice->theme_name, *c.name);
    EXPECT_EQ(choice->prefer_dark, c.prefer_dark);
  }
}

TEST(WindowTheme, TheVariableNamesATheme) {
  auto plain = parse_gtk_theme_variable("Adwaita");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, "Adwaita");
  EXPECT_EQ(plain->variant, "");
  auto dark = parse_gtk_theme_variable("Adwaita:dark");
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->name, "Adwaita");
  EXPECT_EQ(dark->variant, "dark");
  // A theme name is required: an empty value, or only a variant after the colon, parses to
  // nothing. That is why FollowSystem leaves ":dark" alone.
  EXPECT_FALSE(parse_gtk_theme_variable(""));
  EXPECT_FALSE(parse_gtk_theme_variable(":dark"));
}

}  // namespace
}  // namespace tessora
