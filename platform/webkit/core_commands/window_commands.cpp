// window/*: the calling window, the monitors and the pointer. Sizes and places are physical
// pixels.
#include <array>
#include <cmath>

#include "webkit/core_commands/group_commands.hpp"

namespace tessora {

namespace {

// Window queries answered from the live window.
constexpr std::array<std::string_view, 18> kWindowQueries{
    "is_maximized",   "is_minimized",     "is_fullscreen", "is_focused",  "is_decorated",
    "is_resizable",   "is_visible",       "is_enabled",    "is_closable", "is_minimizable",
    "is_maximizable", "is_always_on_top", "inner_size",    "outer_size",  "inner_position",
    "outer_position", "scale_factor",     "theme"};

std::int64_t physical(double logical, double scale) {
  return static_cast<std::int64_t>(std::lround(logical * scale));
}

nlohmann::json point_json(double x, double y, double scale) {
  return {{"x", physical(x, scale)}, {"y", physical(y, scale)}};
}

nlohmann::json size_json(double width, double height, double scale) {
  return {{"width", physical(width, scale)}, {"height", physical(height, scale)}};
}

// Each geometry value uses this monitor's own scale, and a missing name becomes JSON null.
nlohmann::json monitor_json(const MonitorInfo& m) {
  const double s = m.scale_factor;
  return {
      {"name", m.name ? nlohmann::json(*m.name) : nlohmann::json()},
      {"position", point_json(m.geometry.x, m.geometry.y, s)},
      {"size", size_json(m.geometry.width, m.geometry.height, s)},
      {"workArea",
       {{"position", point_json(m.work_area.x, m.work_area.y, s)},
        {"size", size_json(m.work_area.width, m.work_area.height, s)}}},
      {"scaleFactor", s},
  };
}

nlohmann::json monitor_at(const std::vector<MonitorInfo>& monitors,
                          std::optional<std::size_t> index) {
  // No index, or an index past the end of the list, gives null instead of an error.
  if (!index || *index >= monitors.size()) return nullptr;
  return monitor_json(monitors[*index]);
}

}  // namespace

GroupAnswer run_window_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  if (auto refused = refuse_other_label(call, "window")) return refused;
  if (command == "title") return CoreAnswer(host.window_title());
  // Only the calling window is listed.
  if (command == "get_all_windows") return CoreAnswer(nlohmann::json::array({host.window_label()}));
  if (command == "internal_toggle_maximize") {
    host.toggle_maximize();
    return CoreAnswer(nullptr);
  }
  if (command == "available_monitors") {
    nlohmann::json list = nlohmann::json::array();
    for (const MonitorInfo& m : host.monitors()) list.push_back(monitor_json(m));
    return CoreAnswer(std::move(list));
  }
  if (command == "primary_monitor")
    return CoreAnswer(monitor_at(host.monitors(), host.primary_monitor()));
  if (command == "current_monitor")
    return CoreAnswer(monitor_at(host.monitors(), host.current_monitor()));
  // The point is taken as physical and tested against each monitor's scaled geometry. Left and top
  // edges count as inside, right and bottom edges as outside, and the first match wins: a monitor
  // at x 1280 with width 1280 and scale 1.5 covers 1920 <= x < 3840.
  if (command == "monitor_from_point") {
    auto x = call.args.number("x");
    if (!x) return CoreAnswer(Err{x.error()});
    auto y = call.args.number("y");
    if (!y) return CoreAnswer(Err{y.error()});
    for (const MonitorInfo& m : host.monitors()) {
      const double s = m.scale_factor;
      const double left = m.geometry.x * s;
      const double top = m.geometry.y * s;
      if (*x >= left && *x < left + m.geometry.width * s && *y >= top &&
          *y < top + m.geometry.height * s) {
        return CoreAnswer(monitor_json(m));
      }
    }
    // A point outside every monitor gives null.
    return CoreAnswer(nullptr);
  }
  if (command == "cursor_position") {
    auto at = host.cursor_position();
    if (!at) return CoreAnswer(Err{std::string("the pointer's position is not known")});
    // Scale 1: the host's position is only rounded, not scaled.
    return CoreAnswer(point_json(at->x, at->y, 1));
  }
  // Only the listed queries reach window_state, which gets the command's name; a query it cannot
  // answer is reported as not supported.
  for (std::string_view known : kWindowQueries) {
    if (command != known) continue;
    auto state = host.window_state(command);
    if (!state) return not_supported(call.key);
    return CoreAnswer(std::move(*state));
  }
  return not_supported(call.key);
}

}  // namespace tessora
