/*
 * Parses JSON through a parser callback that tracks every open object and array, recording each
 * repeated member name together with the path of member names that leads to its object.
 */
#include "updater/json_members.hpp"

#include <set>

namespace tessora {

std::optional<ParsedJson> parse_json_reporting_duplicates(std::string_view text) {
  struct Frame {
    bool is_object = false;
    std::string last_name;
    std::set<std::string> names;
  };
  std::vector<Frame> frames;
  std::vector<DuplicateMember> duplicates;

  auto path_of_innermost = [&frames] {
    std::vector<std::string> path;
    // Every enclosing frame contributes its current member name, and an array contributes an empty
    // string. In {"a":{"b":1,"b":2}} the second "b" is reported with the path ["a"].
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) path.push_back(frames[i].last_name);
    return path;
  };

  nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event,
                                                nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start: frames.push_back({true, {}, {}}); break;
      case Event::array_start: frames.push_back({false, {}, {}}); break;
      case Event::object_end:
      case Event::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Event::key:
        if (!frames.empty() && frames.back().is_object) {
          auto name = parsed.get<std::string>();
          // A name given three times in one object is reported twice.
          if (!frames.back().names.insert(name).second) {
            duplicates.push_back({path_of_innermost(), name});
          }
          frames.back().last_name = std::move(name);
        }
        break;
      case Event::value: break;
    }
    return true;
  };

  // With exceptions off, malformed text yields a discarded value instead of throwing. The callback
  // keeps every element because it always returns true.
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded()) return std::nullopt;
  return ParsedJson{std::move(value), std::move(duplicates)};
}

}  // namespace tessora
