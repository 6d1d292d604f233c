/*
 * Turns the JSON a page sends to the notification commands into checked values, and turns a shown
 * notification back into JSON for the page. Each reader yields either the whole value or an error
 * fragment that names the first bad member, so a caller never acts on input that was only half
 * read. read_notification accepts only action types that read_action_types produced and the caller
 * kept, and read_notification_ids builds on read_whole_number.
 */
#include "plugins/notification_arguments.hpp"

#include <limits>

namespace tessora {
namespace {

// Yields a pointer into `object`, valid only while that JSON lives; a missing member and a member
// that is not text both give null.
const std::string* text_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

Result<NotificationRequest, std::string> read_notification(const nlohmann::json& options,
                                                           const ActionTypes& known) {
  const std::string* title = options.is_object() ? text_member(options, "title") : nullptr;
  // Options that are not an object, or whose title is missing, null or not text, all get this one
  // error.
  if (title == nullptr) return Err{std::string("needs a \"title\"")};
  NotificationRequest request{*title, {}, {}};
  // An absent or null body leaves the body empty rather than failing.
  if (auto body = options.find("body"); body != options.end() && !body->is_null()) {
    if (!body->is_string()) return Err{std::string("needs \"body\" to be a text")};
    request.body = body->get<std::string>();
  }
  if (auto type = options.find("actionTypeId"); type != options.end() && !type->is_null()) {
    if (!type->is_string()) return Err{std::string("needs \"actionTypeId\" to be a text")};
    request.action_type_id = type->get<std::string>();
    // An empty text is refused here as well: read_action_types never registers an empty id, so an
    // empty action_type_id keeps meaning "no buttons".
    if (known.find(request.action_type_id) == known.end()) {
      return Err{"names the action type \"" + request.action_type_id +
                 "\", which is not registered"};
    }
  }
  return request;
}

std::optional<std::uint64_t> read_whole_number(const nlohmann::json& value, std::uint64_t most) {
  // Pages send numbers as JSON; a whole number may arrive signed or unsigned.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    // For example, 4294967296 checked against the 32-bit limit is refused, and a float such as 3.0
    // is neither unsigned nor integer, so it yields nothing.
    if (number <= most) return number;
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    // A negative value such as -1 fails the first test before any cast, so it never wraps round to
    // a huge unsigned number.
    if (number >= 0 && static_cast<std::uint64_t>(number) <= most) {
      return static_cast<std::uint64_t>(number);
    }
  }
  return std::nullopt;
}

Result<std::vector<std::uint32_t>, std::string> read_notification_ids(const nlohmann::json& ids) {
  const std::string wanted = "needs \"ids\" to be an array of notification ids";
  if (!ids.is_array()) return Err{wanted};
  std::vector<std::uint32_t> read;
  for (const auto& id : ids) {
    // An empty array reads as an empty list; a single bad entry fails the whole list with the same
    // message.
    auto number = read_whole_number(id, std::numeric_limits<std::uint32_t>::max());
    if (!number) return Err{wanted};
    read.push_back(static_cast<std::uint32_t>(*number));
  }
  return read;
}

Result<ActionTypes, std::string> read_action_types(const nlohmann::json& types) {
  if (!types.is_array()) {
    return Err{std::string("needs \"types\", an array of { id, actions: [{ id, title }] }")};
  }
  ActionTypes read;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto& type = types[i];
    // Error texts name the entry by its position in the array, for example "type 2".
    const std::string which = "type " + std::to_string(i);
    const std::string* id = type.is_object() ? text_member(type, "id") : nullptr;
    if (id == nullptr || id->empty()) return Err{"needs an \"id\" text for " + which};
    auto actions = type.find("actions");
    if (actions == type.end() || !actions->is_array()) {
      return Err{"needs \"actions\", an array of { id, title }, for " + which};
    }
    std::vector<NotificationAction> buttons;
    for (const auto& action : *actions) {
      const std::string* action_id = action.is_object() ? text_member(action, "id") : nullptr;
      const std::string* title = action.is_object() ? text_member(action, "title") : nullptr;
      // Only the ids must be non-empty; an empty title passes, and an empty actions array gives a
      // type with no buttons.
      if (action_id == nullptr || action_id->empty() || title == nullptr) {
        return Err{"needs every action of " + which + " to have an \"id\" and a \"title\" text"};
      }
      buttons.push_back({*action_id, *title});
    }
    // A later entry with the same id replaces an earlier one from the same array.
    read[*id] = std::move(buttons);
  }
  return read;
}

nlohmann::json describe_notification(std::uint32_t id, const NotificationRequest& request) {
  // The body member is always present, empty when none was given, while actionTypeId appears only
  // when one was set.
  nlohmann::json shown = {{"id", id}, {"title", request.title}, {"body", request.body}};
  if (!request.action_type_id.empty()) shown["actionTypeId"] = request.action_type_id;
  return shown;
}

}  // namespace tessora
