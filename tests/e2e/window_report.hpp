// Test builds only: a start-up hook that runs the real one, then, once a window is on the screen,
// prints what the shown windows hold (title, menu bar, size hints) as one JSON line on standard
// output.
#pragma once

#include "app/shell_app.hpp"
#include "core/result.hpp"

namespace tessora::e2e {

Result<void> setup_app_and_report_window(const ShellApp& app);

}  // namespace tessora::e2e
