// The five plugins of the shell, each with its default settings.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell_plugin.hpp"
#include "core/result.hpp"

namespace tessora {

std::unique_ptr<ShellPlugin> create_shell_plugin();
std::unique_ptr<ShellPlugin> create_store_plugin();
std::unique_ptr<ShellPlugin> create_updater_plugin();
std::unique_ptr<ShellPlugin> create_process_plugin();
std::unique_ptr<ShellPlugin> create_notification_plugin();

// Seams for tests: where the store keeps its files, how a link reaches the system browser, and
// which bus address the notification service is looked up on.
std::unique_ptr<ShellPlugin> create_store_plugin_in(std::filesystem::path folder);
using LinkLauncher = std::function<Result<void, std::string>(const std::string& url)>;
std::unique_ptr<ShellPlugin> create_shell_plugin_with(LinkLauncher launcher);
std::unique_ptr<ShellPlugin> create_notification_plugin_on(std::string bus_address);

}  // namespace tessora
