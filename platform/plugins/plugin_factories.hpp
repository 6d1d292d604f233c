// Factories of the shell's plugins, each with its default settings.
#pragma once

#include <memory>

#include "app/shell_plugin.hpp"

namespace tessora {

std::unique_ptr<ShellPlugin> create_shell_plugin();
std::unique_ptr<ShellPlugin> create_store_plugin();
std::unique_ptr<ShellPlugin> create_updater_plugin();
std::unique_ptr<ShellPlugin> create_process_plugin();
std::unique_ptr<ShellPlugin> create_notification_plugin();

}  // namespace tessora
