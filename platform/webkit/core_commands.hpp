// The shell's own command groups (app, event, window, …) that pages call through the bridge.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessora {

// Groups the shell serves itself; tray is not among them.
bool is_core_command_group(std::string_view group);

// What the core commands may ask of the shell about the calling window and its page.
class CoreCommandHost {
 public:
  virtual ~CoreCommandHost() = default;
  virtual std::string product_name() const = 0;
  virtual std::string version() const = 0;
  virtual std::string identifier() const = 0;
  virtual std::string window_label() const = 0;
  virtual std::string window_title() const = 0;
  // Window state queries: "is_maximized", "inner_size", … ; nothing when unknown.
  virtual std::optional<nlohmann::json> window_state(std::string_view query) const = 0;
  virtual std::uint64_t add_listener(std::string event, std::uint64_t frame_id) = 0;
  virtual void remove_listener(std::uint64_t id) = 0;
  virtual Result<void> emit(const std::optional<std::string>& target_label, std::string event,
                            nlohmann::json payload) = 0;
};

// Answers one admitted call of a core group with its JSON text or its error text. `key` is the
// whole "group/command" key.
Result<std::string, std::string> run_core_command(CoreCommandHost& host, std::string_view key,
                                                  const nlohmann::json& arguments,
                                                  std::uint64_t frame_id);

// Event names pages may use: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

}  // namespace tessora
