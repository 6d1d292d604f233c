// The five page scripts of the main window, in the order they run.
#pragma once

#include <array>
#include <string_view>

#if defined(TESSORA_TEST_MARKER_PAGE_SCRIPTS)
namespace tessora {
// Test builds: each script records its place, so a test can read the order in any document.
inline constexpr std::array<std::string_view, 5> kMainWindowPageScripts{
    "(window.__pageScriptOrder = window.__pageScriptOrder || []).push(1);",
    "window.__pageScriptOrder.push(2);",
    "window.__pageScriptOrder.push(3);",
    "window.__pageScriptOrder.push(4);",
    "window.__pageScriptOrder.push(5);",
};
}  // namespace tessora
#else
#include "shell/scripts/page_scripts_in_order.hpp"
namespace tessora {
using page_scripts::kMainWindowPageScripts;
}  // namespace tessora
#endif
