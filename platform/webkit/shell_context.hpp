// What the shell takes from the program's compiled-in context when it builds itself.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tessora {

// A request of a window page to the local origin.
struct LocalRequest {
  std::string url;                // the full request URL
  std::string requesting_origin;  // origin of the window's page, for the CORS header
};

struct LocalResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers requests to the local origin (the embedded page assets).
using LocalRequestHandler = std::function<LocalResponse(const LocalRequest&)>;

// The access decision for one page call: success admits it, an error carries the rejection text.
// `page_url` is the calling document's URL as the webview committed it.
using CommandGate =
    std::function<Result<void>(std::string_view command_key, std::string_view window_label,
                               std::string_view webview_label, std::string_view page_url)>;

// Handed, on the main thread, the step that lets a window's waiting navigations go once its
// navigation filter's content rules are in (or known not to be); runs it then or later, on the
// main thread. Empty: the step runs at once.
using RulesInStep = std::function<void(std::function<void()> go_on)>;

// The default window icon: RGBA pixels, 4 bytes a pixel, top row first.
struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ShellContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  // The name the program is installed under. The webview's website-data folders carry it, so a
  // launch under another name (a link, a renamed copy, a restart) finds the same data; empty
  // names them after `identifier`.
  std::string program_name;
  nlohmann::json plugin_settings = nlohmann::json::object();
  LocalRequestHandler serve_local;
  CommandGate gate;
  // The page-API scripts every document receives, in order; the first defines PageApi.
  std::vector<std::string> page_api_scripts;
  std::optional<WindowIcon> window_icon;
  // Set only when the configuration ships a fixed webview runtime in this folder.
  std::optional<std::string> fixed_runtime_folder;
  RulesInStep when_rules_in;
};

}  // namespace tessora
