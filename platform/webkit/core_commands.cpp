#include "core_commands.hpp"

#include <array>
#include <cctype>

#include "tessora/deployment.hpp"

namespace tessora {

namespace {

constexpr std::array<std::string_view, 9> kCoreGroups{
    "app", "event", "window", "webview", "menu", "path", "image", "resources", "tray"};

// Window queries answered from the live window; the rest of the granted window commands are
// not supported here.
constexpr std::array<std::string_view, 18> kWindowQueries{
    "is_maximized", "is_minimized", "is_fullscreen", "is_focused", "is_decorated",
    "is_resizable", "is_visible", "is_enabled", "is_closable", "is_minimizable",
    "is_maximizable", "is_always_on_top", "inner_size", "outer_size", "inner_position",
    "outer_position", "scale_factor", "theme"};

Result<std::string, std::string> not_supported(std::string_view key) {
  return Err{std::string(key) + " is not supported on this platform"};
}

Result<std::string, std::string> text_answer(const std::string& text) {
  return nlohmann::json(text).dump();
}

Result<std::string> event_name_argument(const nlohmann::json& arguments) {
  if (!arguments.is_object() || !arguments.contains("event") || !arguments["event"].is_string()) {
    return Err{std::string("missing the event name")};
  }
  std::string name = arguments["event"].get<std::string>();
  if (!is_valid_event_name(name)) {
    return Err{std::string(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")};
  }
  return name;
}

}  // namespace

bool is_core_command_group(std::string_view group) {
  for (std::string_view known : kCoreGroups) {
    if (group == known && group != "tray") return true;
  }
  return false;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0 && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

Result<std::string, std::string> run_core_command(CoreCommandHost& host, std::string_view key,
                                                  const nlohmann::json& arguments,
                                                  std::uint64_t frame_id) {
  if (key == "app/version") return text_answer(host.version());
  if (key == "app/name") return text_answer(host.product_name());
  if (key == "app/identifier") return text_answer(host.identifier());
  if (key == "app/shell_version") return text_answer(std::string(deployment::kVersion));
  if (key == "app/bundle_type") return text_answer("nsis");
  if (key == "app/supports_multiple_windows") return std::string("true");

  if (key == "event/listen") {
    auto name = event_name_argument(arguments);
    if (!name) return Err{name.error()};
    return nlohmann::json(host.add_listener(*name, frame_id)).dump();
  }
  if (key == "event/unlisten") {
    if (!arguments.is_object() || !arguments.contains("eventId") ||
        !arguments["eventId"].is_number_integer() || arguments["eventId"].get<std::int64_t>() < 0) {
      return Err{std::string("missing the listener id")};
    }
    host.remove_listener(arguments["eventId"].get<std::uint64_t>());
    return std::string("null");
  }
  if (key == "event/emit" || key == "event/emit_to") {
    auto name = event_name_argument(arguments);
    if (!name) return Err{name.error()};
    std::optional<std::string> target;
    if (key == "event/emit_to") {
      if (!arguments.contains("target") || !arguments["target"].is_string()) {
        return Err{std::string("missing the target label")};
      }
      target = arguments["target"].get<std::string>();
    }
    nlohmann::json payload = arguments.value("payload", nlohmann::json());
    auto sent = host.emit(target, *name, std::move(payload));
    if (!sent) return Err{sent.error()};
    return std::string("null");
  }

  if (key == "window/title") return text_answer(host.window_title());
  if (key == "window/get_all_windows") return nlohmann::json::array({host.window_label()}).dump();
  if (key.starts_with("window/")) {
    std::string_view query = key.substr(7);
    for (std::string_view known : kWindowQueries) {
      if (query != known) continue;
      auto state = host.window_state(query);
      if (!state) return not_supported(key);
      return state->dump();
    }
  }
  if (key == "webview/get_all_webviews") {
    return nlohmann::json::array(
               {{{"label", host.window_label()}, {"windowLabel", host.window_label()}}})
        .dump();
  }
  return not_supported(key);
}

}  // namespace tessora
