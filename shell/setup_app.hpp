// The start-up hook: the application menu, then the main window on the wrapper page.
#pragma once

#include "app/shell_app.hpp"
#include "core/result.hpp"

namespace tessora {

Result<void> setup_app(const ShellApp& app);

}  // namespace tessora
