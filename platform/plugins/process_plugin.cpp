#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"

namespace tessora {
namespace {

// Lets pages end the application or start it again.
class ProcessPlugin final : public ShellPlugin {
 public:
  std::string_view name() const override { return "process"; }

  Result<void> initialize(const ShellApp&, const nlohmann::json&) override { return {}; }

  // Ending the program must not wait for a worker: every worker may be busy with a long call.
  // Both commands only hand the end to the main loop, so they never block the routing thread.
  bool serves_at_once(std::string_view command) const override {
    return command == "exit" || command == "restart";
  }

  void handle_command(std::string_view command, CommandCall call) override {
    ShellApp app = call.take_app_argument();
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

}  // namespace

std::unique_ptr<ShellPlugin> create_process_plugin() {
  return std::make_unique<ProcessPlugin>();
}

}  // namespace tessora
