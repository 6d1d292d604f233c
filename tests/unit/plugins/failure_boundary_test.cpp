// A plugin command that throws, on a worker of the task runtime or on a plugin's GLib thread,
// answers its call with "<key> failed: <reason>", and the threads that served it go on serving.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "plugin_test_support.hpp"
#include "plugins/glib_worker.hpp"
#include "plugins/plugin_factories.hpp"

namespace tessora {
namespace {

// Throws in the ways a command can: itself, or inside work it runs on its GLib thread.
class ThrowingPlugin final : public ShellPlugin {
 public:
  std::string_view name() const override { return "throwing"; }
  Result<void> initialize(const ShellApp&, const nlohmann::json&) override { return {}; }
  void handle_command(std::string_view command, CommandCall call) override {
    if (command == "throws") throw std::runtime_error("the disk is full");
    if (command == "throws_no_exception") throw 42;
    if (command == "throws_on_its_thread") {
      worker_.run([] { throw std::runtime_error("the bus went away"); });
      return;
    }
    if (command == "answers_then_throws") {
      call.reply().send_result(std::string("1"));
      throw std::runtime_error("too late");
    }
    worker_.run([&call] { call.reply().send_result(std::string("\"served\"")); });
  }

 private:
  GLibWorker worker_;
};

// The call's answer: the JSON text, or "!" and the error text.
std::string serve_on(TaskRuntime& runtime, ShellPlugin& plugin, const std::string& command) {
  auto app = testing_support::make_app();
  std::promise<CommandResult> answered;
  CommandReply reply([&answered](CommandResult r) { answered.set_value(std::move(r)); });
  CommandCall call("throwing/" + command, nlohmann::json::object(), ShellApp(app), reply);
  reply = CommandReply(nullptr);
  runtime.start_task([&plugin, command, call = std::move(call)]() mutable {
    serve_plugin_call(plugin, command, std::move(call));
  });
  CommandResult answer = answered.get_future().get();
  return answer.ok() ? answer.value() : "!" + answer.error();
}

TEST(FailureBoundary, APluginCommandThatThrowsAnswersWithTheFailureAndTheWorkersGoOn) {
  struct Case {
    const char* command;
    std::string answer;
  };
  const Case cases[] = {
      {"throws", "!throwing/throws failed: the disk is full"},
      {"throws_no_exception", "!throwing/throws_no_exception failed: unknown error"},
      {"throws_on_its_thread", "!throwing/throws_on_its_thread failed: the bus went away"},
      // A call that had its answer keeps it.
      {"answers_then_throws", "1"},
  };
  TaskRuntime runtime(1);
  ThrowingPlugin plugin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(serve_on(runtime, plugin, c.command), c.answer);
    // The one worker and the plugin's thread still serve.
    EXPECT_EQ(serve_on(runtime, plugin, "serves"), "\"served\"");
  }
}

}  // namespace
}  // namespace tessora
