// The frame every command runs in: take the app argument, run the body, send one reply.
#pragma once

#include <string_view>
#include <utility>

#include "app/command_call.hpp"

namespace tessora {

template <class Body>
void run_in_command_frame(CommandCall call, std::string_view command, Body&& body) {
  const ShellApp app = call.take_app_argument(command, "app");
  CommandResult result = std::forward<Body>(body)(app);
  call.reply().send_result(std::move(result));
}

}  // namespace tessora
