// The wrapper page's background ("--bg" in src/styles.css). The main window's webview shows it
// behind the wrapper page until that page is in, so the start shows no white flash.
#pragma once

#include "webkit/window_spec.hpp"

namespace tessora {

inline constexpr RgbColor kLoadingScreenColor{0x11, 0x12, 0x14};

}  // namespace tessora
