/*
 * Builds the shell's context from the compiled-in configuration: names, version, window icon, the
 * settings of five plugins, a handler for embedded page assets and the command gate. The app
 * context sits behind a shared pointer, and the asset handler and the gate both capture it. That
 * keeps the configuration and the asset table alive for as long as those callbacks live.
 */
#include "program_context.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "access/command_gate.hpp"
#include "assets/local_asset_request.hpp"
#include "config/app_context.hpp"
#include "config/shell_config.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_assets.hpp"

namespace tessora {

namespace {

// The shell serves its local pages under this one scheme.
constexpr std::array<std::string_view, 1> kServedSchemes{deployment::kLocalScheme};

constexpr std::array<std::string_view, 5> kPluginNames{"shell", "store", "updater", "process",
                                                       "notification"};

// Only the fixed-runtime install mode names a folder; every other mode gives none.
std::optional<std::string> fixed_runtime_folder(const ShellConfig& config) {
  const WebviewInstallMode& mode = config.packaging.webview_install_mode;
  if (mode.kind != WebviewInstallMode::Kind::FixedRuntime) return std::nullopt;
  return mode.fixed_runtime_folder;
}

LocalRequestHandler asset_server(std::shared_ptr<const PageAssetTable> table,
                                 LocalAssetServing serving) {
  return [table = std::move(table), serving = std::move(serving)](const LocalRequest& request) {
    LocalResponse response;
    auto served =
        serve_local_asset_request(*table, request.url, request.requesting_origin, serving);
    // A request the asset table cannot serve becomes a 404 whose plain-text body is the error
    // message. It still carries the CORS header echoing the requesting origin, so the page can
    // read that body.
    if (!served) {
      response.status = 404;
      response.content_type = "text/plain; charset=utf-8";
      response.headers.emplace_back("Access-Control-Allow-Origin", request.requesting_origin);
      response.body = served.error();
      return response;
    }
    response.content_type = std::move(served->content_type);
    response.headers = std::move(served->headers);
    response.body.assign(served->body.begin(), served->body.end());
    return response;
  };
}

}  // namespace

ShellContext create_shell_context_or_exit(const AppContextInputs& inputs) {
  auto app =
      std::make_shared<AppContext>(create_app_context_or_exit(embedded_page_assets(), inputs));
  ShellContext context;
  context.product_name = app->config.product_name.value_or(app->package.name);
  context.version = app->config.version.value_or(std::string(deployment::kVersion));
  context.identifier = app->config.identifier;
  // The executable's installed name: the website data of every start so far lives in folders of
  // this name.
  context.program_name = "tessora";
  if (app->default_window_icon) {
    context.window_icon =
        WindowIcon{app->default_window_icon->rgba, app->default_window_icon->width,
                   app->default_window_icon->height};
  }
  // Only these five names are looked up. A plugin absent from the configuration gets no entry, and
  // any other configured plugin is not copied.
  for (std::string_view plugin : kPluginNames) {
    if (const nlohmann::json* settings = app->config.plugins.find(plugin)) {
      context.plugin_settings[std::string(plugin)] = *settings;
    }
  }
  // Aliasing pointer: it points at the table inside the app context but shares ownership of the
  // whole context.
  std::shared_ptr<const PageAssetTable> table(app, &app->page_assets);
  context.serve_local = asset_server(table, local_asset_serving(app->config));
  // Each call of a document carries the same page URL: its origin is worked out once, and a call
  // then costs a lookup and a scan of the key's entries, with nothing allocated.
  struct GateState {
    std::mutex lock;
    CallerOriginCache origins{kServedSchemes};
  };
  context.gate = [app, state = std::make_shared<GateState>()](
                     std::string_view key, std::string_view window_label,
                     std::string_view webview_label, std::string_view page_url) -> Result<void> {
    // The origin cache is state shared by every call of the gate, so calls are serialised on one
    // lock.
    std::lock_guard<std::mutex> held(state->lock);
    return state->origins.decide(app->access.table(), key,
                                 CommandCallSource{window_label, webview_label, page_url});
  };
  context.page_api_scripts.assign(app->page_api_scripts.begin(), app->page_api_scripts.end());
  context.fixed_runtime_folder = fixed_runtime_folder(app->config);
  return context;
}

}  // namespace tessora
