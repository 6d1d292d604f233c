#pragma once

#include <array>
#include <string_view>

#include "tessora/page_scripts.hpp"

namespace tessora::page_scripts {

// The main window adds its page scripts in this order, and the webview runs them in this order at
// the start of every document.
inline constexpr std::array<std::string_view, 5> kMainWindowPageScripts{
    CONTEXT_MENU_BLOCK_SCRIPT, BOOT_WATCHDOG_INIT_SCRIPT, UPDATER_INIT_SCRIPT,
    ABOUT_PANEL_INIT_SCRIPT, DESKTOP_COOKIE_SCRIPT};

}  // namespace tessora::page_scripts
