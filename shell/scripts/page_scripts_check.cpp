// Build-time checks of the embedded page scripts; this file defines nothing.
#include <string_view>

#include "shell/scripts/page_scripts_in_order.hpp"

namespace {

constexpr bool all_filled_in() {
  for (std::string_view text : tessora::page_scripts::kMainWindowPageScripts) {
    if (text.empty() || text.find("@TESSORA_") != std::string_view::npos) return false;
  }
  return true;
}

static_assert(all_filled_in(), "a page script is empty or has a deployment value left unfilled");

}  // namespace
