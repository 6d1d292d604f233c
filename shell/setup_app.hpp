// The start-up hook: the application menu, then the main window on the wrapper page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/shell_app.hpp"
#include "base/result.hpp"
#include "webkit/window_spec.hpp"

namespace tessora {

// What the main window opens on: its first page, its label, and the page scripts that run at the
// start of every document, in this order.
struct MainWindowContent {
  PageUrl first_page;
  std::string label;
  std::span<const std::string_view> page_scripts;
};

// The program's own: the wrapper page (or the build's first page), "main", the five page scripts.
MainWindowContent program_main_window();

Result<void> setup_app(const ShellApp& app);

// The same hook with the main window on other content (the window tests' program variants).
Result<void> setup_app_with(const ShellApp& app, const MainWindowContent& content);

}  // namespace tessora
