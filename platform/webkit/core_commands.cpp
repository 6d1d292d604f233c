/*
 * Routes a page's "group/command" call to the runner for its group, out of a fixed table of eight
 * groups, and holds the helpers the runners share. A runner answers at once by returning a value.
 * It can instead return nothing and answer later through the call's sink, as
 * run_call_in_background does. Anything a runner throws becomes the call's error answer instead of
 * unwinding.
 */
#include "webkit/core_commands.hpp"

#include <array>
#include <cctype>
#include <exception>
#include <string>
#include <utility>

#include "core/no_unwind.hpp"
#include "webkit/core/group_commands.hpp"

namespace tessora {

namespace {

using GroupRunner = GroupAnswer (*)(CoreCall&);

struct Group {
  std::string_view name;
  GroupRunner run;
};

constexpr std::array<Group, 8> kGroups{{
    {"app", run_app_command},
    {"event", run_event_command},
    {"window", run_window_command},
    {"webview", run_webview_command},
    {"path", run_path_command},
    {"menu", run_menu_command},
    {"image", run_image_command},
    {"resources", run_resources_command},
}};

}  // namespace

GroupAnswer not_supported(std::string_view key) {
  return CoreAnswer(Err{std::string(key) + " is not supported on this platform"});
}

// The work goes to the host's background runner. Its failures, and those of any continuation it
// returns, answer the call through answer_later. The key and the failure callback are copied into
// the closures.
void run_call_in_background(const CoreCall& call, BackgroundWork work) {
  CoreAnswerSink answer = call.answer_later;
  auto fail = [answer](std::string failure) { answer(CoreAnswer(Err{std::move(failure)})); };
  call.host.run_in_background(
      [key = std::string(call.key), fail, work = std::move(work)]() -> std::function<void()> {
        std::function<void()> then;
        run_answering_failures(key, fail, [&] { then = work(); });
        // An empty continuation means nothing is left to run, so nothing is handed back.
        if (!then) return nullptr;
        return [key, fail, then = std::move(then)] { run_answering_failures(key, fail, then); };
      });
}

// Nothing means go on: no label was given, or it names this window. If `what` is "window", label
// "other" on window "main" gets "no window with label \"other\"".
GroupAnswer refuse_other_label(const CoreCall& call, std::string_view what) {
  if (!call.args.has("label")) return std::nullopt;
  auto label = call.args.text("label");
  if (!label) return CoreAnswer(Err{label.error()});
  if (*label == call.host.window_label()) return std::nullopt;
  return CoreAnswer(Err{"no " + std::string(what) + " with label \"" + *label + "\""});
}

bool is_core_command_group(std::string_view group) {
  for (const Group& known : kGroups) {
    if (known.name == group) return true;
  }
  return false;
}

// Each char is cast to unsigned char before isalnum, which is undefined for negative values.
// "app:ready/1" passes, while "a b" and "" fail.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0 && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

void run_core_command(CoreCommandHost& host, std::string_view key, const nlohmann::json& arguments,
                      std::uint64_t frame_id, CoreAnswerSink answer) {
  std::size_t slash = key.find('/');
  std::string_view group = key.substr(0, slash);
  for (const Group& known : kGroups) {
    // A key without a slash skips every group and falls through to "not found". For "menu/new",
    // slash is 4, the group is "menu" and the command is "new".
    if (slash == std::string_view::npos || known.name != group) continue;
    CoreCall call{host,     key,   key.substr(slash + 1), CallArguments(key, arguments),
                  frame_id, answer};
    // Commands run inside the bridge's signal handler: nothing they throw may unwind into the
    // toolkit. The call is answered with the failure instead (a page's reply is once-only, so a
    // command that had answered already keeps its answer).
    GroupAnswer now;
    run_answering_failures(
        key, [&now](std::string failure) { now = CoreAnswer(Err{std::move(failure)}); },
        [&] { now = known.run(call); });
    // An empty answer means the command answers later through the sink itself.
    if (now) answer(std::move(*now));
    return;
  }
  answer(CoreAnswer(Err{"Command " + std::string(key) + " not found"}));
}

}  // namespace tessora
