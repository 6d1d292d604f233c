// Messages between the shell and the web-process extension that carries the page bridge.
#pragma once

#include <cstddef>

namespace tessora::bridge {

// Web process → shell: one command call.
// Parameters "(ssts)": command key, arguments as JSON text, frame id, the URL of the document
// that made the call (read by the extension, never taken from the page).
// Reply "(bs)": success, then the JSON answer or the error text.
inline constexpr const char* kCallMessage = "tessora.call";
inline constexpr const char* kCallFormat = "(ssts)";
inline constexpr const char* kReplyFormat = "(bs)";
// The members of a call, in their order.
inline constexpr std::size_t kCallKey = 0;
inline constexpr std::size_t kCallArguments = 1;
inline constexpr std::size_t kCallFrameId = 2;
inline constexpr std::size_t kCallDocumentUrl = 3;
inline constexpr std::size_t kCallMembers = 4;

// Shell → web process: an event for the listed listeners.
// Parameters "(ssa(tt))": event name, payload as JSON text, then (listener id, frame id) pairs.
inline constexpr const char* kEventMessage = "tessora.event";
inline constexpr const char* kEventFormat = "(ssa(tt))";
inline constexpr const char* kEventTargetsFormat = "a(tt)";
inline constexpr const char* kEventTargetFormat = "(tt)";

// Initialisation data of the extension "(as)": the page-API scripts in order.
inline constexpr const char* kInitFormat = "(as)";

}  // namespace tessora::bridge
