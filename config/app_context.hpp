// Everything compiled into the program that the shell needs before it can build itself, and
// the start-up road that builds it on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access/access_authority.hpp"
#include "assets/app_icon.hpp"
#include "assets/local_asset_request.hpp"
#include "assets/page_asset_table.hpp"
#include "base/leave_process.hpp"
#include "config/shell_config.hpp"

namespace tessora {

// The context is built on a stack of this size, whatever the main thread's is.
inline constexpr std::size_t kContextThreadStackSize = 8u * 1024u * 1024u;
inline constexpr std::string_view kContextThreadName = "tessora-context";

struct AppContext {
  ShellConfig config;
  PageAssetTable page_assets;
  std::optional<IconImage> default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;  // none in this program
  PackageDetails package;
  PagePattern page_pattern = PagePattern::Plain;
  AccessAuthority access;
  // The shell core's page API first, then notification, process, shell, store, updater.
  std::vector<std::string_view> page_api_scripts;
};

// A failed check while the context is built: the context thread unwinds with it.
class ContextCreationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the assembly reads besides constants. The program always uses the defaults; tests replace
// them to reach the failure paths.
struct AppContextInputs {
  std::span<const std::uint8_t> icon_file;
  SystemIconSizeFn icon_size;
  IconWarningSink icon_warning;  // none: the program installs no log sink
  std::vector<std::string> remote_origins;
};
AppContextInputs default_app_context_inputs();

// Builds the whole context in order: configuration, page assets, default window icon, package
// details, manifests, command-access table, access authority. Throws ContextCreationError with
// the failing operation's description when a check fails.
AppContext build_app_context(const PageAssetTable& page_assets,
                             const AppContextInputs& inputs = default_app_context_inputs());

// Builds the context on its own thread with an 8 MiB stack and waits for it. Failure leaves the
// process with kStartupFailureStatus: a thread that cannot be made after a report naming the
// stack size and the system's error; a failed build after the thread's report and a one-line
// message.
AppContext create_app_context_or_exit(
    const PageAssetTable& page_assets,
    const AppContextInputs& inputs = default_app_context_inputs());

// How the shell serves the page assets under this configuration: its policy text and its
// asset-policy switch.
LocalAssetServing local_asset_serving(const ShellConfig& config);

}  // namespace tessora
