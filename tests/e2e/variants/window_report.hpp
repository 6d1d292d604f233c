// Test builds only: prints what the visible windows show (title, menu bar, size hints) as one
// JSON line on standard output, half a second after the start-up hook made them.
#pragma once

namespace tessora::e2e {

void report_windows_soon();

}  // namespace tessora::e2e
