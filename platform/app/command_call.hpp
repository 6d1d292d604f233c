// A page's command call as the shell hands it to the program's router or to a plugin.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/page_resources.hpp"
#include "app/shell_app.hpp"
#include "base/result.hpp"

namespace tessora {

// Success carries the answer as JSON text; failure carries the error text, which rejects the
// page's call with that text as a string.
using CommandResult = Result<std::string, std::string>;

// The once-only reply channel of a pending page call. Copies share the channel; the first
// send_result wins and later ones are dropped. A channel whose last copy goes away without a
// reply rejects the call, so a page never waits forever on a lost task.
class CommandReply {
 public:
  using Sink = std::function<void(CommandResult)>;

  explicit CommandReply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void send_result(CommandResult result) const { state_->deliver(std::move(result)); }
  bool sent() const { return state_->sent.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (!sent.load()) deliver(Err{std::string("the command ended without a reply")});
    }
    void deliver(CommandResult result) {
      if (sent.exchange(true)) return;
      if (sink) sink(std::move(result));
    }
    Sink sink;
    std::atomic<bool> sent{false};
  };
  std::shared_ptr<State> state_;
};

class CommandCall {
 public:
  CommandCall(std::string command_name, nlohmann::json arguments, ShellApp app, CommandReply reply,
              std::shared_ptr<PageResources> page_resources = nullptr)
      : command_name_(std::move(command_name)),
        arguments_(std::move(arguments)),
        app_(std::move(app)),
        reply_(std::move(reply)),
        page_resources_(std::move(page_resources)) {}

  const std::string& command_name() const { return command_name_; }
  const nlohmann::json& arguments() const { return arguments_; }
  const CommandReply& reply() const { return reply_; }

  // The application that owns the calling page. Reads nothing of the page's arguments.
  ShellApp take_app_argument() const { return app_; }

  // The calling page's resource ids; null when the call comes from no page (a native caller).
  const std::shared_ptr<PageResources>& page_resources() const { return page_resources_; }

  // Releases a call that the router does not take; the shell answers the page itself.
  void decline() && {}

 private:
  std::string command_name_;
  nlohmann::json arguments_;
  ShellApp app_;
  CommandReply reply_;
  std::shared_ptr<PageResources> page_resources_;
};

// The program's router: true when it took the call (a task will reply), false otherwise.
using CommandRouter = bool (*)(CommandCall call);

}  // namespace tessora
