// What pages hand to the notification commands, read and checked before anything reaches the
// desktop. Error texts are fragments; the command adds who it is ("notification/notify needs ...").
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tessora {

// A button of a notification: the page's id for it and the label the user sees.
struct NotificationAction {
  std::string id;
  std::string title;
};

// Named sets of buttons that a notification can carry by naming the set.
using ActionTypes = std::map<std::string, std::vector<NotificationAction>>;

struct NotificationRequest {
  std::string title;
  std::string body;
  std::string action_type_id;  // empty: no buttons
};

// { title, body?, actionTypeId? }
Result<NotificationRequest, std::string> read_notification(const nlohmann::json& options,
                                                           const ActionTypes& known);

// A non-negative whole number that fits a notification or listener id, or nothing.
std::optional<std::uint64_t> read_whole_number(const nlohmann::json& value, std::uint64_t most);

// An array of notification ids.
Result<std::vector<std::uint32_t>, std::string> read_notification_ids(const nlohmann::json& ids);

// [{ id, actions: [{ id, title }] }]
Result<ActionTypes, std::string> read_action_types(const nlohmann::json& types);

// How a page sees a shown notification: { id, title, body, actionTypeId? }.
nlohmann::json describe_notification(std::uint32_t id, const NotificationRequest& request);

}  // namespace tessora
