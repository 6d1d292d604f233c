#include "webkit/window_theme.hpp"

namespace tessora {

namespace {
constexpr std::string_view kLightThemeName = "Adwaita";
}

std::optional<SystemThemeVariable> parse_gtk_theme_variable(std::string_view text) {
  std::size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  if (name.empty()) return std::nullopt;
  std::string_view variant =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  return SystemThemeVariable{std::string(name), std::string(variant)};
}

std::optional<GtkThemeChoice> gtk_theme_for(WindowTheme theme,
                                            const std::optional<std::string>& system_variable) {
  std::optional<SystemThemeVariable> system;
  if (system_variable) system = parse_gtk_theme_variable(*system_variable);
  switch (theme) {
    case WindowTheme::Light:
      // The system's theme may have no light form at all, so the window uses GTK's own one.
      return GtkThemeChoice{std::string(kLightThemeName), false};
    case WindowTheme::Dark:
      return GtkThemeChoice{system ? system->name : std::string(kLightThemeName), true};
    case WindowTheme::FollowSystem:
      // What GTK_THEME would have done, had it stayed in the environment.
      if (!system) return std::nullopt;
      return GtkThemeChoice{system->name, system->variant == "dark"};
  }
  return std::nullopt;
}

}  // namespace tessora
