// The shell's own command groups (app, event, window, webview, path, menu, image, resources)
// that pages call through the bridge. Each group lives in its own file under core/; this is the
// dispatcher in front of them.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "webkit/core_commands/core_host.hpp"

namespace tessora {

// Groups the shell serves itself; tray is not among them.
bool is_core_command_group(std::string_view group);

// Runs one admitted call of a core group. `key` is the whole "group/command" key. `answer` gets
// the JSON answer or the error text exactly once, right away or, for a command that waits on the
// user (the print dialog), later on the main thread.
void run_core_command(CoreCommandHost& host, std::string_view key, const nlohmann::json& arguments,
                      std::uint64_t frame_id, CoreAnswerSink answer);

// Event names pages may use: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);
inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

}  // namespace tessora
