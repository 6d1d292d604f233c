#include "shell/commands/update_info.hpp"

#include <nlohmann/json.hpp>

namespace tessora {

std::string to_json_bytes(const std::optional<UpdateInfo>& info) {
  if (!info) return "null";
  const nlohmann::ordered_json record = {
      {"available", info->available},
      {"version", info->version},
      {"current_version", info->current_version},
      {"body", info->body ? nlohmann::ordered_json(*info->body) : nlohmann::ordered_json()},
  };
  // A text that is not UTF-8 cannot come from a parsed release record; should one arrive, its
  // stray bytes become U+FFFD rather than failing the answer.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tessora
