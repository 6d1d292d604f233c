#include "program_context.hpp"

#include <memory>
#include <string>

#include "assets/local_asset_request.hpp"
#include "config/shell_config.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_api_scripts.hpp"
#include "tessora/page_assets.hpp"

#if defined(TESSORA_HAVE_APP_CONTEXT)
#include <array>

#include "access/command_gate.hpp"
#include "config/app_context.hpp"
#else
#include <cstdlib>
#include <stdexcept>

#include "config/shell_config.hpp"
#include "runtime/worker_thread.hpp"
#include "shell/interim_command_gate.hpp"
#include "webkit/stderr_writer.hpp"
#endif

#if defined(TESSORA_TEST_REFUSE_CONTEXT_THREAD)
#include "tests/e2e/refuse_threads.hpp"
#endif

#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
#include <fstream>
#include <iterator>
#endif

namespace tessora {

namespace {

[[maybe_unused]] constexpr std::array<std::string_view, 5> kPluginNames{"shell", "store", "updater", "process",
                                                       "notification"};

std::vector<std::string> page_api_scripts() {
  // The shell core's script defines PageApi; the plugins' scripts add their members to it.
  return {std::string(page_api::kCorePageApiScript),
          std::string(page_api::kNotificationPageApiScript),
          std::string(page_api::kProcessPageApiScript), std::string(page_api::kShellPageApiScript),
          std::string(page_api::kStorePageApiScript), std::string(page_api::kUpdaterPageApiScript)};
}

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

}  // namespace

#if defined(TESSORA_HAVE_APP_CONTEXT)

ShellContext create_shell_context_or_exit() {
#if defined(TESSORA_TEST_REFUSE_CONTEXT_THREAD)
  e2e::refuse_new_thread_stacks();
#endif
  AppContextInputs inputs = default_app_context_inputs();
#if defined(TESSORA_TEST_FAILING_CONTEXT)
  inputs.remote_origins = {"no-scheme-here"};  // an origin pattern that cannot compile
#endif
  auto app = std::make_shared<AppContext>(create_app_context_or_exit(embedded_page_assets(), inputs));
  ShellContext context;
  context.product_name = app->config.product_name.value_or(app->package.name);
  context.version = app->config.version.value_or(std::string(deployment::kVersion));
  context.identifier = app->config.identifier;
  for (std::string_view plugin : kPluginNames) {
    if (const nlohmann::json* settings = app->config.plugins.find(plugin)) {
      context.plugin_settings[std::string(plugin)] = *settings;
    }
  }
  std::shared_ptr<const PageAssetTable> table(app, &app->page_assets);
  context.serve_local = asset_server(table, local_asset_serving(app->config));
  context.gate = [app](std::string_view key, std::string_view window_label,
                       std::string_view webview_label, std::string_view page_url) -> Result<void> {
    static constexpr std::array<std::string_view, 1> kServedSchemes{deployment::kLocalScheme};
    auto decided = decide_command_call(app->access.table(), key,
                                       CommandCallSource{window_label, webview_label, page_url},
                                       kServedSchemes);
    if (!decided) return Err{decided.error()};
    return {};
  };
  context.page_api_scripts.assign(app->page_api_scripts.begin(), app->page_api_scripts.end());
  context.fixed_runtime_folder = fixed_runtime_folder(app->config);
  if (context.page_api_scripts.empty()) context.page_api_scripts = page_api_scripts();
#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
  context.serve_local = test_pages;
#endif
  return context;
}

#else

// Until the compiled-in application context is part of the build: the configuration and the
// page assets directly, and the interim gate, built on the context thread.
ShellContext build_shell_context() {
#if defined(TESSORA_TEST_FAILING_CONTEXT)
  throw std::runtime_error("injected context failure");
#endif
  ShellConfig config = make_shell_config();
  ShellContext context;
  context.product_name = config.product_name.value_or("Tessora");
  context.version = config.version.value_or(std::string(deployment::kVersion));
  context.identifier = config.identifier;
  for (std::string_view plugin : kPluginNames) {
    if (const nlohmann::json* settings = config.plugins.find(plugin)) {
      context.plugin_settings[std::string(plugin)] = *settings;
    }
  }
  LocalAssetServing serving;
  serving.content_security_policy = config.app.security.content_security_policy;
  auto modification = config.app.security.asset_csp_modification;
  serving.may_modify_csp = [modification](std::string_view directive) {
    return modification.allows(directive);
  };
  auto table = std::make_shared<const PageAssetTable>(embedded_page_assets());
  context.serve_local = asset_server(table, std::move(serving));
  context.gate = interim_command_gate;
  context.page_api_scripts = page_api_scripts();
  context.fixed_runtime_folder = fixed_runtime_folder(config);
#if defined(TESSORA_TEST_LOCAL_PAGES_DIR)
  context.serve_local = test_pages;
#endif
  return context;
}

ShellContext create_shell_context_or_exit() {
#if defined(TESSORA_TEST_REFUSE_CONTEXT_THREAD)
  e2e::refuse_new_thread_stacks();
#endif
  constexpr std::size_t kStack = 8u * 1024u * 1024u;
  auto thread = WorkerThread<ShellContext>::start("tessora-context", kStack, build_shell_context);
  if (!thread) {
    write_stderr("unable to create thread with 8MiB stack: " + thread.error() + "\n");
    std::exit(101);
  }
  auto context = thread->wait();
  if (!context) {
    write_stderr("the generated application context failed during its creation\n");
    std::exit(101);
  }
  return std::move(*context);
}

#endif

}  // namespace tessora
