// Messages between the shell and the web-process extension that carries the page bridge.
#pragma once

namespace tessora::bridge {

// Web process → shell: one command call.
// Parameters "(sstbs)": command key, arguments as JSON text, frame id, main frame, the URL of the
// document that made the call (read by the extension, never taken from the page).
// Reply "(bs)": success, then the JSON answer or the error text.
inline constexpr const char* kCallMessage = "tessora.call";
inline constexpr const char* kCallFormat = "(sstbs)";
inline constexpr const char* kReplyFormat = "(bs)";

// Shell → web process: an event for the listed listeners.
// Parameters "(ssat)": event name, payload as JSON text, listener ids.
inline constexpr const char* kEventMessage = "tessora.event";
inline constexpr const char* kEventFormat = "(ssat)";

// Initialisation data of the extension "(as)": the page-API scripts in order.
inline constexpr const char* kInitFormat = "(as)";

}  // namespace tessora::bridge
