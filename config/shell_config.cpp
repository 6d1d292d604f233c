/*
 * Builds the compiled-in shell configuration and package details, and provides two
 * insert-or-replace helpers: one for plugin settings and one for JSON object members.
 * make_shell_config fills a default ShellConfig with fixed values. It then assembles the updater
 * settings through json_object_put and stores them in PluginSettings under "updater".
 * make_package_details parses the fixed version text and reports a failed parse as an error
 * string.
 */
#include "config/shell_config.hpp"

#include <algorithm>

#include "tessora/deployment.hpp"

namespace tessora {

// With the bool form, false lets every directive be modified and true none. With the list form,
// only listed directives are left alone, so {"script-src"} gives allows("style-src") true and
// allows("script-src") false.
bool AssetCspModification::allows(std::string_view directive) const {
  if (const bool* off = std::get_if<bool>(&value)) return !*off;
  const auto& left_alone = std::get<std::vector<std::string>>(value);
  return std::find(left_alone.begin(), left_alone.end(), directive) == left_alone.end();
}

// try_emplace leaves `settings` untouched when the name is already present, so it can still be
// moved in on the replace path; the entry keeps its place in the map.
std::optional<nlohmann::json> PluginSettings::put(std::string plugin, nlohmann::json settings) {
  auto [it, inserted] = entries_.try_emplace(std::move(plugin), std::move(settings));
  if (inserted) return std::nullopt;
  std::optional<nlohmann::json> old(std::move(it->second));
  it->second = std::move(settings);
  return old;
}

// The transparent std::less<> comparator lets a string_view be looked up without building a
// std::string.
const nlohmann::json* PluginSettings::find(std::string_view plugin) const {
  auto it = entries_.find(plugin);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<nlohmann::json> json_object_put(nlohmann::json& object, const std::string& key,
                                              nlohmann::json value) {
  std::optional<nlohmann::json> old;
  // The old member is moved out before the assignment overwrites it; nullopt comes back when the
  // key was new.
  if (auto it = object.find(key); it != object.end()) old = std::move(*it);
  object[key] = std::move(value);
  return old;
}

ShellConfig make_shell_config() {
  ShellConfig config;
  config.product_name = "Tessora";
  config.version = "0.4.28";
  config.identifier = "com.fernwick.desktop";

  config.app.security.content_security_policy = std::string(deployment::kContentSecurityPolicy);
  config.app.security.freeze_prototype = false;
  // False here means the shell may modify every directive, by AssetCspModification::allows.
  config.app.security.asset_csp_modification.value = false;
  config.app.security.pattern = PagePattern::Plain;
  config.app.security.asset_protocol_enabled = false;
  config.app.global_page_api = true;

  config.build.frontend_location = "../src";

  config.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
  // A silent download-bootstrapper install, so the fixed-runtime folder stays empty.
  config.packaging.webview_install_mode = {
      WebviewInstallMode::Kind::DownloadBootstrapper, true, {}};

  nlohmann::json updater = nlohmann::json::object();
  // The double-brace parts are literal text in the endpoint string; nothing here substitutes them.
  json_object_put(updater, "endpoints",
                  nlohmann::json::array({"https://" + std::string(deployment::kProductionHost) +
                                         "/api/desktop/update/{{target}}/{{arch}}/"
                                         "{{current_version}}"}));
  json_object_put(updater, "pubkey", std::string(deployment::kUpdaterPubkey));
  config.plugins.put("updater", std::move(updater));
  return config;
}

Result<PackageDetails, std::string> make_package_details() {
  auto version = SemanticVersion::parse("0.4.28");
  // A version that fails to parse becomes an error string rather than a PackageDetails; the
  // authors field is left empty.
  if (!version) return Err{"invalid package version \"0.4.28\": " + version.error()};
  return PackageDetails{
      "Tessora",
      std::move(version).value(),
      "",
      "Fernwick desktop app \u2014 thin WebKitGTK shell over the web app",
      "tessora-desktop-app",
  };
}

}  // namespace tessora
