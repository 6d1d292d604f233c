// Test builds only: once a window is on the screen, prints what the visible windows show (title,
// menu bar, size hints) as one JSON line on standard output.
#pragma once

namespace tessora::e2e {

void report_windows_once_shown();

}  // namespace tessora::e2e
