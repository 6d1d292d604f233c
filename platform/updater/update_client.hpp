// The shell's updater: the release check against the configured endpoints, and what a found
// release carries for its download, verification and hand-over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/shell_app.hpp"
#include "core/result.hpp"
#include "http/http_client.hpp"
#include "installer/run_installer.hpp"
#include "runtime/task_runtime.hpp"
#include "semver/semantic_version.hpp"
#include "updater/package_receiver.hpp"
#include "updater/update_error.hpp"

namespace tessora {

// What the updater is given: the configuration's "updater" settings, the package details and
// the process, plus the HTTP settings of its requests.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  SemanticVersion current_version;
  std::string product_name;
  std::vector<std::string> process_arguments;  // the program path first
  std::function<void()> pre_exit;              // the shell's clean-up before the installer starts
  std::filesystem::path extract_path;          // the folder of the running program
  std::vector<http::HttpHeader> headers;       // extra request headers; none in this program
  std::string user_agent;
  // What the shell may set (AppServices::configure_updater); the program keeps the defaults.
  std::function<void(CURL*)> client_hook;  // adjusts each request of the updater
  std::string installer_runner = std::string(deployment::kInstallerRunner);
  std::function<void(int)> exit_process = leave_process;
};

// Called once per body chunk of a package download with the chunk's length and the announced
// total (the strict Content-Length reading), in arrival order, on the transfer loop's thread:
// it must be brief.
using PackageChunkHandler =
    std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> total)>;

// The whole package, in the order its bytes arrived.
using PackageHandler = std::function<void(Result<DownloadedPackage, UpdateError>)>;

struct AvailableUpdate {
  std::string version;          // Semantic Versioning text, no leading "v"
  std::string current_version;  // the running version, written the same way
  std::optional<std::string> body;
  std::optional<std::string> date;
  std::string download_url;
  std::string signature;
  std::string raw_json;  // the release record's JSON text
  UpdaterSettings settings;

  // Downloads the package into memory, reporting every chunk, and returns at once. Only http
  // and https are fetched. The waits for the network hold no thread; `done` runs once, as a
  // task on `runtime`, or is dropped unrun when the runtime is gone by then.
  void fetch_package(TaskRuntime& runtime, PackageChunkHandler on_chunk, PackageHandler done) const;

  // Proves that `package` was signed with the configured key for this release.
  Result<void, UpdateError> check_signature(const DownloadedPackage& package) const;

  // Writes the package out, runs the pre-exit hook, starts the installer and ends the process.
  // Returns only on failure (or when a test's exit hook returns).
  Result<void, UpdateError> run_installer(std::span<const std::uint8_t> package) const;
};

using FoundUpdate = Result<std::optional<AvailableUpdate>, UpdateError>;
using FoundHandler = std::function<void(FoundUpdate)>;

class UpdateClient {
 public:
  explicit UpdateClient(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // Asks the endpoints in order for the latest release: nothing when none is newer than the
  // running version. Returns at once; the waits for the network hold no thread, and `done`
  // runs once, as a task on `runtime`, where the answers are also read (or is dropped unrun
  // when the runtime is gone by then).
  void find_update(TaskRuntime& runtime, FoundHandler done) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

// A fresh client from the application's "updater" plugin settings ("endpoints", "pubkey"), its
// version, product name and process arguments, and what the shell sets (configure_updater).
Result<UpdateClient, UpdateError> update_client(const ShellApp& app);

}  // namespace tessora
