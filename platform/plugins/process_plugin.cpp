#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"

namespace tessora {
namespace {

// Lets pages end the application or start it again.
class ProcessPlugin final : public ShellPlugin {
 public:
  std::string_view name() const override { return "process"; }

  Result<void> initialize(const ShellApp&, const nlohmann::json&) override { return {}; }

  void handle_command(std::string_view command, CommandCall call) override {
    ShellApp app = call.take_app_argument(command, "app");
    if (command == "exit") {
      int code = 0;
      const auto& args = call.arguments();
      if (args.is_object() && args.contains("code")) {
        if (!args["code"].is_number_integer()) {
          return reply_error(call, "process/exit needs a whole-number \"code\"");
        }
        code = args["code"].get<int>();
      }
      reply_json(call, nullptr);
      app->exit_program(code);
      return;
    }
    if (command == "restart") {
      reply_json(call, nullptr);
      app->restart_program();
      return;
    }
    reply_error(call, unsupported_command_text("process", command));
  }
};

// Registered so that the update commands find the updater's settings. Its own commands are not
// offered: pages update through the program's check_for_update and install_update_and_restart.
class UpdaterPlugin final : public ShellPlugin {
 public:
  std::string_view name() const override { return "updater"; }

  Result<void> initialize(const ShellApp&, const nlohmann::json& settings) override {
    if (settings.is_null()) return {};
    if (!settings.is_object()) return Err{std::string("updater settings must be a JSON object")};
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
      if (!endpoints->is_array()) {
        return Err{std::string("updater setting \"endpoints\" must be an array of URLs")};
      }
      for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) {
          return Err{std::string("updater setting \"endpoints\" must be an array of URLs")};
        }
      }
    }
    if (auto pubkey = settings.find("pubkey"); pubkey != settings.end() && !pubkey->is_string()) {
      return Err{std::string("updater setting \"pubkey\" must be a text")};
    }
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    reply_error(call, unsupported_command_text("updater", command));
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> create_process_plugin() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<ShellPlugin> create_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace tessora
