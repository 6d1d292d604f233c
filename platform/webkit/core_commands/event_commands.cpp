// event/*: events between pages and the shell.
#include "webkit/core_command_dispatch.hpp"
#include "webkit/core_commands/group_commands.hpp"

namespace tessora {

namespace {

// Reads the raw value rather than going through text(), so a missing or non-string name gets one
// fixed error. A string that breaks the name rule gets the rule text.
Result<std::string> event_name(const CoreCall& call) {
  const nlohmann::json* value = call.args.raw("event");
  if (value == nullptr || !value->is_string()) return Err{std::string("missing the event name")};
  std::string name = value->get<std::string>();
  if (!is_valid_event_name(name)) return Err{std::string(kEventNameRule)};
  return name;
}

}  // namespace

GroupAnswer run_event_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  // The answer is the new listener's id.
  if (command == "listen") {
    auto name = event_name(call);
    if (!name) return CoreAnswer(Err{name.error()});
    return CoreAnswer(host.add_listener(*name, call.frame_id));
  }
  if (command == "unlisten") {
    auto id = call.args.count("eventId");
    // Any failure reading the id is reported with this fixed text instead of the argument error.
    if (!id) return CoreAnswer(Err{std::string("missing the listener id")});
    // Unlistening twice is harmless: the page may race its own clean-up.
    (void)host.remove_listener(*id);
    return CoreAnswer(nullptr);
  }
  if (command == "emit" || command == "emit_to") {
    auto name = event_name(call);
    if (!name) return CoreAnswer(Err{name.error()});
    // No target means an emit without a label; only emit_to requires a string "target".
    std::optional<std::string> target;
    if (command == "emit_to") {
      const nlohmann::json* label = call.args.raw("target");
      if (label == nullptr || !label->is_string()) {
        return CoreAnswer(Err{std::string("missing the target label")});
      }
      target = label->get<std::string>();
    }
    const nlohmann::json* payload = call.args.raw("payload");
    // A missing payload is sent as JSON null. If the host fails to emit, that failure becomes the
    // call's error.
    auto sent = host.emit(target, *name, payload != nullptr ? *payload : nlohmann::json());
    if (!sent) return CoreAnswer(Err{sent.error()});
    return CoreAnswer(nullptr);
  }
  return not_supported(call.key);
}

}  // namespace tessora
