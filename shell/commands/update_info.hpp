// The answer of check_for_update and its exact JSON text.
#pragma once

#include <optional>
#include <string>

namespace tessora {

struct UpdateInfo {
  bool available = true;
  std::string version;
  std::string current_version;
  std::optional<std::string> body;
};

// "null" without a release, else the record as compact JSON in field order: no white space,
// the short escapes for \b \t \n \f \r, \u00xx (lower-case hex) for the other control
// characters, and everything else ("/" and non-ASCII included) as it is.
std::string to_json_bytes(const std::optional<UpdateInfo>& info);

}  // namespace tessora
