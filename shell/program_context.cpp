#include "program_context.hpp"

#include "shell/interim_command_gate.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_api_scripts.hpp"

#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
#include <fstream>
#include <iterator>
#endif

namespace tessora {

namespace {

#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
// Test builds: the local origin serves the test pages instead of the page assets.
LocalResponse test_pages(const LocalRequest& request) {
  LocalResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", request.requesting_origin);
  std::string path = request.url.substr(0, request.url.find_first_of("?#"));
  path = path.substr(path.rfind('/') + 1);
  if (path.empty() || path.find("..") != std::string::npos) path = "local-probe.html";
  std::ifstream file(std::string(TESSORA_TEST_LOCAL_PAGES_DIR) + "/" + path, std::ios::binary);
  if (!file) {
    response.status = 404;
    return response;
  }
  response.content_type = path.ends_with(".html") ? "text/html; charset=utf-8" : "text/plain";
  response.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return response;
}
#endif

// Serves a one-line page until the embedded page assets are part of the build.
[[maybe_unused]] LocalResponse interim_assets(const LocalRequest& request) {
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
#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
  context.serve_local = test_pages;
#else
  context.serve_local = interim_assets;
#endif
  context.gate = interim_command_gate;
  context.page_api_scripts = {
      std::string(page_api::kCorePageApiScript), std::string(page_api::kNotificationPageApiScript),
      std::string(page_api::kProcessPageApiScript), std::string(page_api::kShellPageApiScript),
      std::string(page_api::kStorePageApiScript), std::string(page_api::kUpdaterPageApiScript)};
  return context;
}

}  // namespace tessora
