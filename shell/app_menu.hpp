// The application menu with the program's own About item in place of the platform's.
#pragma once

#include "app/shell_app.hpp"
#include "base/result.hpp"
#include "webkit/menu_model.hpp"
#include "webkit/stderr_writer.hpp"

namespace tessora {

inline constexpr std::string_view kAboutItemId = "about_tessora";
inline constexpr std::string_view kAboutItemText = "About Tessora";
inline constexpr std::string_view kAboutEvent = "show-about-tessora";

// First phase of the start-up hook: replace the About stock item, install the menu, register
// handle_menu_selection. Menu errors come back unchanged.
Result<void> install_application_menu(const ShellApp& app);
Result<void> install_application_menu_with(const ShellApp& app, const StderrWriter& write);

void handle_menu_selection(const ShellApp& app, const MenuSelection& selection);

}  // namespace tessora
