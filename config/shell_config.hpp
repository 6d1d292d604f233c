// The compiled-in configuration record and package details.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "semver/semantic_version.hpp"

namespace tessora {

// Whether the shell may add its hashes and nonces to a directive of a served page's policy:
// a flag (true turns modification off everywhere) or the list of directives left alone.
struct AssetCspModification {
  std::variant<bool, std::vector<std::string>> value = false;

  bool allows(std::string_view directive) const;
};

enum class PagePattern { Plain };

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  AssetCspModification asset_csp_modification;
  PagePattern pattern = PagePattern::Plain;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_paths;
  std::vector<std::string> capabilities;
};

struct BuildSection {
  std::string frontend_location;  // the page folder the assets were taken from
  std::optional<std::string> development_location;
};

struct AppSection {
  std::vector<nlohmann::json> windows;  // windows the shell makes at start: none
  SecuritySettings security;
  bool global_page_api = true;
};

// How the system webview runtime gets onto a machine. Only the fixed-runtime form points the
// webview at a folder of its own.
struct WebviewInstallMode {
  enum class Kind { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };
  Kind kind = Kind::DownloadBootstrapper;
  bool silent = true;
  std::string fixed_runtime_folder;  // FixedRuntime only
};

struct PackagingSection {
  std::vector<std::string> icons;
  WebviewInstallMode webview_install_mode;
};

// Plugin name → its settings. An insert under a present name hands the old value back.
class PluginSettings {
 public:
  std::optional<nlohmann::json> put(std::string plugin, nlohmann::json settings);
  const nlohmann::json* find(std::string_view plugin) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, nlohmann::json, std::less<>> entries_;
};

// Puts a member into a JSON object; the replaced value, if any, is handed back.
std::optional<nlohmann::json> json_object_put(nlohmann::json& object, const std::string& key,
                                              nlohmann::json value);

struct ShellConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  BuildSection build;
  AppSection app;
  PackagingSection packaging;
  PluginSettings plugins;
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

ShellConfig make_shell_config();
Result<PackageDetails, std::string> make_package_details();

}  // namespace tessora
