// The frame every command runs in: take the app argument, run the body, send one reply.
#pragma once

#include <utility>

#include "app/command_call.hpp"

namespace tessora {

template <class Body>
void run_in_command_frame(CommandCall call, Body&& body) {
  const ShellApp app = call.take_app_argument();
  CommandResult result = std::forward<Body>(body)(app);
  call.reply().send_result(std::move(result));
}

// The same frame for a body that answers later, from another task: the body gets the reply
// channel and sends through it once. A channel that the body drops unanswered still rejects the
// page's call, so no page waits forever.
template <class Body>
void start_in_command_frame(CommandCall call, Body&& body) {
  const ShellApp app = call.take_app_argument();
  std::forward<Body>(body)(app, call.reply());
}

}  // namespace tessora
