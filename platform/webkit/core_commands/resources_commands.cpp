// resources/*: releasing what the shell holds for the page.
#include "webkit/core_commands/group_commands.hpp"

namespace tessora {

GroupAnswer run_resources_command(CoreCall& call) {
  if (call.command != "close") return not_supported(call.key);
  auto rid = call.args.resource_id("rid");
  if (!rid) return CoreAnswer(Err{rid.error()});
  auto closed = call.host.resources().close(*rid);
  if (!closed) return CoreAnswer(Err{closed.error()});
  return CoreAnswer(nullptr);
}

}  // namespace tessora
