#include "program_context.hpp"

#include "shell/interim_command_gate.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_api_scripts.hpp"

namespace tessora {

namespace {

// Serves a one-line page until the embedded page assets are part of the build.
LocalResponse interim_assets(const LocalRequest& request) {
  LocalResponse response;
  response.content_type = "text/html; charset=utf-8";
  response.headers.emplace_back("Access-Control-Allow-Origin", request.requesting_origin);
  response.body = "<!doctype html><title>Tessora</title><p>Tessora</p>";
  return response;
}

}  // namespace

ShellContext create_shell_context_or_exit() {
  ShellContext context;
  context.product_name = "Tessora";
  context.version = std::string(deployment::kVersion);
  context.identifier = "com.tessora.desktop";
  context.plugin_settings = {
      {"updater",
       {{"endpoints", {"https://" + std::string(deployment::kProductionHost) +
                       "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"}},
        {"pubkey", std::string(deployment::kUpdaterPubkey)}}}};
  context.serve_local = interim_assets;
  context.gate = interim_command_gate;
  context.page_api_scripts = {
      std::string(page_api::kCorePageApiScript), std::string(page_api::kNotificationPageApiScript),
      std::string(page_api::kProcessPageApiScript), std::string(page_api::kShellPageApiScript),
      std::string(page_api::kStorePageApiScript), std::string(page_api::kUpdaterPageApiScript)};
  return context;
}

}  // namespace tessora
