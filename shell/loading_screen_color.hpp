// The wrapper page's background ("--bg" in src/styles.css). The main window and its webview paint
// it before the page's first frame, so the start shows no grey or white flash.
#pragma once

#include "webkit/window_spec.hpp"

namespace tessora {

inline constexpr RgbColor kLoadingScreenColor{0x11, 0x12, 0x14};

}  // namespace tessora
