// The shell's end of the page bridge for one webview.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_call.hpp"
#include "base/gobject_handle.hpp"
#include "webkit/shell_context.hpp"

namespace tessora {

// Takes the command calls that the web-process extension sends for the webview's documents,
// applies the command gate to the calling document, parses the arguments and hands the call on;
// sends each answer back to the calling document, from whatever thread it comes. Also keeps the
// page's event listeners and delivers events to them. Lives on the main thread.
class BridgeEndpoint {
 public:
  // Takes an admitted call with its parsed arguments and the id of the calling frame.
  using RouteCall = std::function<void(std::string key, nlohmann::json arguments,
                                       std::uint64_t frame_id, CommandReply reply)>;

  // `gate` must outlive the endpoint.
  BridgeEndpoint(WebKitWebView* view, std::string label, const CommandGate& gate, RouteCall route);
  ~BridgeEndpoint();
  BridgeEndpoint(const BridgeEndpoint&) = delete;
  BridgeEndpoint& operator=(const BridgeEndpoint&) = delete;

  std::uint64_t add_listener(std::string event, std::uint64_t frame_id);
  bool remove_listener(std::uint64_t id);
  // The page's listeners go with its document.
  void forget_listeners() { listeners_.clear(); }
  void deliver_event(const std::string& event, const nlohmann::json& payload);

 private:
  struct Listener {
    std::string event;
    std::uint64_t frame_id;
  };

  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  void handle_call(WebKitUserMessage* message);

  glib::Object<WebKitWebView> view_;
  std::string label_;
  const CommandGate& gate_;
  RouteCall route_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
};

}  // namespace tessora
