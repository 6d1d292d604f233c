// One function per core command group; the dispatcher in core_commands.cpp picks the group.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webkit/core/call_arguments.hpp"
#include "webkit/core/core_host.hpp"

namespace tessora {

struct CoreCall {
  CoreCommandHost& host;
  std::string_view key;      // "window/title"
  std::string_view command;  // "title"
  CallArguments args;
  std::uint64_t frame_id;
  // For commands that answer later (the print dialog); such a command returns nothing.
  CoreAnswerSink answer_later;
};

// The answer now, or nothing when the command answers through `answer_later`.
using GroupAnswer = std::optional<CoreAnswer>;

GroupAnswer not_supported(std::string_view key);
// Runs `work` for `call` off the main thread, and what it hands back on the main thread (see
// CoreCommandHost::run_in_background). What either throws answers the call through
// `answer_later` with "<key> failed: <reason>".
void run_call_in_background(const CoreCall& call, BackgroundWork work);
// A call may name its window or webview by "label"; a shell window answers only for itself, so a
// label of any other gets `no <what> with label "<label>"` instead of the calling window's answer.
// Nothing when the label is absent or names the calling window.
GroupAnswer refuse_other_label(const CoreCall& call, std::string_view what);

GroupAnswer run_app_command(CoreCall& call);
GroupAnswer run_event_command(CoreCall& call);
GroupAnswer run_window_command(CoreCall& call);
GroupAnswer run_webview_command(CoreCall& call);
GroupAnswer run_path_command(CoreCall& call);
GroupAnswer run_menu_command(CoreCall& call);
GroupAnswer run_image_command(CoreCall& call);
GroupAnswer run_resources_command(CoreCall& call);

}  // namespace tessora
