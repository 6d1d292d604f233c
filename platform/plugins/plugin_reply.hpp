// Replies of the plugins' commands: a JSON answer or an error text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/command_call.hpp"
#include "core/answer_text.hpp"

namespace tessora {

inline void reply_json(const CommandCall& call, const nlohmann::json& answer) {
  call.reply().send_result(answer_text(answer));
}

inline void reply_error(const CommandCall& call, std::string text) {
  call.reply().send_result(Err{std::move(text)});
}

// The answer to a command of `group` that the plugin does not serve here.
inline std::string unsupported_command_text(std::string_view group, std::string_view command) {
  return std::string(group) + "/" + std::string(command) + " is not supported on this platform";
}

// The text member `name` of the call's arguments, or nothing.
inline const std::string* text_argument(const CommandCall& call, const char* name) {
  const auto& args = call.arguments();
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace tessora
