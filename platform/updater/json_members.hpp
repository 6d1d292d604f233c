// JSON parsing that also reports members given twice (the DOM keeps only the last of them).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora {

struct DuplicateMember {
  std::vector<std::string> object_path;  // member names leading to the object, outermost first
  std::string name;
};

struct ParsedJson {
  nlohmann::json value;
  std::vector<DuplicateMember> duplicates;
};

// Nothing when `text` is not one complete JSON value.
std::optional<ParsedJson> parse_json_reporting_duplicates(std::string_view text);

}  // namespace tessora
