// app/*: facts about the application, and listeners for its events.
#include "tessora/deployment.hpp"
#include "webkit/core_command_dispatch.hpp"
#include "webkit/core_commands/group_commands.hpp"

namespace tessora {

// Each command answers at once; a command this group does not know gets the not-supported text.
GroupAnswer run_app_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  if (command == "version") return CoreAnswer(host.version());
  if (command == "name") return CoreAnswer(host.product_name());
  if (command == "identifier") return CoreAnswer(host.identifier());
  if (command == "shell_version") return CoreAnswer(std::string(deployment::kVersion));
  if (command == "bundle_type") return CoreAnswer(std::string("nsis"));
  if (command == "supports_multiple_windows") return CoreAnswer(true);
  if (command == "register_listener") {
    auto event = call.args.text("event");
    if (!event) return CoreAnswer(Err{event.error()});
    // The name is checked before a listener is added, so "my event" (with a space) is refused with
    // the rule text.
    if (!is_valid_event_name(*event)) return CoreAnswer(Err{std::string(kEventNameRule)});
    // The answer is the new listener's id, which remove_listener takes back.
    return CoreAnswer(host.add_listener(*event, call.frame_id));
  }
  if (command == "remove_listener") {
    auto id = call.args.count("id");
    if (!id) return CoreAnswer(Err{id.error()});
    // Unlike event/unlisten, an id that matches no listener is an error here.
    if (!host.remove_listener(*id)) {
      return CoreAnswer(Err{"no listener with id " + std::to_string(*id)});
    }
    return CoreAnswer(nullptr);
  }
  return not_supported(call.key);
}

}  // namespace tessora
