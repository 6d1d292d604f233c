/*
 * Assembles the shell's start-up context from compiled-in data and runs that assembly on a thread
 * of its own. build_app_context copies the page assets, loads the icon, then builds package
 * details, the manifest map and the command-access table, throwing ContextCreationError with the
 * failing step's error text. create_app_context_or_exit runs build_app_context on a WorkerThread,
 * waits for it, and turns either failure into leaving the process. local_asset_serving derives the
 * asset-serving policy from an already built configuration.
 */
#include "config/app_context.hpp"

#include <cstdio>
#include <source_location>

#include "config/command_access_table.hpp"
#include "config/granted_commands.hpp"
#include "config/manifests.hpp"
#include "runtime/worker_thread.hpp"
#include "tessora/app_icon_resource.hpp"
#include "tessora/page_api_scripts.hpp"

namespace tessora {
namespace {

// The page-API scripts of the shell and its plugins, in their order.
std::vector<std::string_view> page_api_scripts() {
  return {page_api::kCorePageApiScript,    page_api::kNotificationPageApiScript,
          page_api::kProcessPageApiScript, page_api::kShellPageApiScript,
          page_api::kStorePageApiScript,   page_api::kUpdaterPageApiScript};
}

// The defaulted source_location captures the caller's position, so the report names the line that
// called fail_start rather than this function.
[[noreturn]] void fail_start(const std::string& message,
                             std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "thread 'main' failed at %s:%u: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), message.c_str());
  leave_process(kStartupFailureStatus);
}

}  // namespace

AppContextInputs default_app_context_inputs() {
  // The empty icon_warning means icon-loading warnings go nowhere.
  return AppContextInputs{app_icon_resource(), system_icon_size, {}, config::remote_origin_texts()};
}

AppContext build_app_context(const PageAssetTable& page_assets, const AppContextInputs& inputs) {
  ShellConfig config = make_shell_config();
  PageAssetTable assets = page_assets;
  std::optional<IconImage> icon =
      load_app_icon(inputs.icon_file, inputs.icon_size, inputs.icon_warning);

  auto package = make_package_details();
  // Package details are checked before any manifest or table work starts, so their error is
  // reported first.
  if (!package) throw ContextCreationError(package.error());

  ManifestMap manifests = config::build_manifest_map();
  auto table = config::build_command_access_table(inputs.remote_origins);
  if (!table) throw ContextCreationError(table.error());
  AccessAuthority access = AccessAuthority::create(std::move(manifests), std::move(table).value());

  return AppContext{std::move(config),
                    assets,
                    std::move(icon),
                    std::nullopt,
                    std::move(package).value(),
                    PagePattern::Plain,
                    std::move(access),
                    page_api_scripts()};
}

AppContext create_app_context_or_exit(const PageAssetTable& page_assets,
                                      const AppContextInputs& inputs) {
  // The lambda holds references to the caller's arguments; they are still alive while it runs
  // because wait() below is reached before this function returns.
  auto thread = WorkerThread<AppContext>::start(
      std::string(kContextThreadName), kContextThreadStackSize,
      [&page_assets, &inputs] { return build_app_context(page_assets, inputs); });
  if (!thread) fail_start("unable to create thread with 8MiB stack: " + thread.error());
  // An empty result means the build produced no context, for example because it threw.
  std::optional<AppContext> context = thread->wait();
  if (!context) {
    static constexpr char kMessage[] =
        "the generated application context failed during its creation\n";
    // Subtracting one leaves out the terminating NUL, so only the text and its newline reach
    // stderr.
    std::fwrite(kMessage, 1, sizeof kMessage - 1, stderr);
    leave_process(kStartupFailureStatus);
  }
  return std::move(*context);
}

LocalAssetServing local_asset_serving(const ShellConfig& config) {
  const SecuritySettings& security = config.app.security;
  return LocalAssetServing{
      security.content_security_policy,
      [modification = security.asset_csp_modification](std::string_view directive) {
        return modification.allows(directive);
      }};
}

}  // namespace tessora
