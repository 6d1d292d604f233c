/*
 * Serves the "shell" plugin's one command, "open", by passing a checked link to an injected
 * LinkLauncher and replying null on success or an error text otherwise. create_shell_plugin
 * launches through GIO's default-application lookup, while create_shell_plugin_with accepts any
 * launcher.
 */
#include <gio/gio.h>

#include "plugins/open_link.hpp"
#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"

namespace tessora {
namespace {

Result<void, std::string> launch_in_default_browser(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  // GIO may fail without filling in the GError, so the text falls back to a fixed reason; the
  // error is freed only after its message has been copied into text.
  std::string text = "cannot open " + url + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return Err{std::move(text)};
}

// Opens links in the user's default programs. Running child programs is not offered.
class OpenLinkPlugin final : public ShellPlugin {
 public:
  explicit OpenLinkPlugin(LinkLauncher launcher) : launcher_(std::move(launcher)) {}

  std::string_view name() const override { return "shell"; }
  Result<void> initialize(const ShellApp&, const nlohmann::json&) override { return {}; }

  void handle_command(std::string_view command, CommandCall call) override {
    // Each failure returns right after its reply, so every path sends one reply; only a link that
    // checked_link accepts reaches the launcher.
    if (command != "open") return reply_error(call, unsupported_command_text("shell", command));
    const std::string* address = text_argument(call, "path");
    if (address == nullptr) return reply_error(call, "shell/open needs a \"path\"");
    auto link = checked_link(*address);
    if (!link) return reply_error(call, link.error());
    auto opened = launcher_(link.value());
    if (!opened) return reply_error(call, opened.error());
    reply_json(call, nullptr);
  }

 private:
  LinkLauncher launcher_;
};

}  // namespace

std::unique_ptr<ShellPlugin> create_shell_plugin() {
  return std::make_unique<OpenLinkPlugin>(launch_in_default_browser);
}

// Same plugin, but with the caller's launcher in place of the GIO one.
std::unique_ptr<ShellPlugin> create_shell_plugin_with(LinkLauncher launcher) {
  return std::make_unique<OpenLinkPlugin>(std::move(launcher));
}

}  // namespace tessora
