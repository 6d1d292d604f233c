// Which GTK theme a window's description asks for, given the theme that the environment's
// GTK_THEME named when the shell started. GTK_THEME overrides every GTK setting, so the shell
// takes it out of the environment before GTK starts and applies the choice through settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webkit/window_spec.hpp"

namespace tessora {

struct GtkThemeChoice {
  std::string theme_name;    // the "gtk-theme-name" setting
  bool prefer_dark = false;  // the "gtk-application-prefer-dark-theme" setting
};

// The variable's text is "Name" or "Name:variant" ("Adwaita:dark").
struct SystemThemeVariable {
  std::string name;
  std::string variant;
};
std::optional<SystemThemeVariable> parse_gtk_theme_variable(std::string_view text);

// Nothing when GTK's own settings are to stay as they are.
std::optional<GtkThemeChoice> gtk_theme_for(WindowTheme theme,
                                            const std::optional<std::string>& system_variable);

}  // namespace tessora
