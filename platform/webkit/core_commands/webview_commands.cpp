// webview/*: the calling window's webview.
#include <cmath>

#include "webkit/core_commands/group_commands.hpp"

namespace tessora {

GroupAnswer run_webview_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  // Any refusal from refuse_other_label ends the call before a command runs.
  if (auto refused = refuse_other_label(call, "webview")) return refused;
  if (command == "get_all_webviews") {
    // The window has one webview, listed with the window's label as both its own label and its
    // window's.
    return CoreAnswer(nlohmann::json::array(
        {{{"label", host.window_label()}, {"windowLabel", host.window_label()}}}));
  }
  if (command == "webview_position" || command == "webview_size") {
    PixelRect bounds = host.webview_bounds();
    if (command == "webview_position") {
      // The bounds are rounded to whole pixels with lround.
      return CoreAnswer(nlohmann::json{{"x", std::lround(bounds.x)}, {"y", std::lround(bounds.y)}});
    }
    return CoreAnswer(nlohmann::json{{"width", std::lround(bounds.width)},
                                     {"height", std::lround(bounds.height)}});
  }
  if (command == "internal_toggle_devtools") {
    host.toggle_devtools();
    return CoreAnswer(nullptr);
  }
  if (command == "print") {
    // The sink is copied into the callback so it lives past this call, and an empty sink drops the
    // result. Returning nullopt gives no answer now.
    CoreAnswerSink answer = call.answer_later;
    host.print([answer](bool printed) {
      if (answer) answer(CoreAnswer(printed));
    });
    return std::nullopt;
  }
  return not_supported(call.key);
}

}  // namespace tessora
