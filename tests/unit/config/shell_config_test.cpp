/*
 * Checks the compiled-in shell configuration that make_shell_config builds: product fields, build
 * locations, window and security settings, the content security policy text and the asset CSP
 * modification flag. It also checks the plugin settings, where the updater entry is derived from
 * the constants in tessora/deployment.hpp, and the package details with their parsed semantic
 * version and its ordering. Two tests cover how put on plugin settings and json_object_put hand
 * back a replaced value.
 */
#include "config/shell_config.hpp"

#include <gtest/gtest.h>

#include "tessora/deployment.hpp"

namespace tessora {
namespace {

TEST(ShellConfig, HoldsTheCompiledInValues) {
  const ShellConfig config = make_shell_config();
  EXPECT_EQ(config.product_name, "Tessora");
  EXPECT_EQ(config.version, "0.4.28");
  EXPECT_EQ(config.identifier, "com.fernwick.desktop");
  EXPECT_EQ(config.build.frontend_location, "../src");
  // No development location is set, so only the frontend location above is configured.
  EXPECT_FALSE(config.build.development_location.has_value());
  EXPECT_TRUE(config.app.windows.empty());
  EXPECT_TRUE(config.app.global_page_api);
  EXPECT_FALSE(config.app.security.freeze_prototype);
  EXPECT_FALSE(config.app.security.asset_protocol_enabled);
  EXPECT_TRUE(config.app.security.asset_protocol_paths.empty());
  // Capabilities are empty here, since the window grant is built elsewhere from
  // kMainWindowPermissions.
  EXPECT_TRUE(config.app.security.capabilities.empty());
  EXPECT_EQ(
      config.packaging.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.packaging.webview_install_mode.kind,
            WebviewInstallMode::Kind::DownloadBootstrapper);
}

TEST(ShellConfig, PolicyTextIsExactlySixDirectives) {
  // With the default deployment values.
  if (deployment::kFontCssHost != "fonts.googleapis.com") GTEST_SKIP() << "non-default fonts";
  // The policy is an optional that must be set, holding six directives joined by "; ".
  EXPECT_EQ(*make_shell_config().app.security.content_security_policy,
            "default-src 'self' tessora: asset:; connect-src * http: https:; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' https://fonts.gstatic.com; img-src 'self' data: blob: https:; "
            "script-src 'self' 'unsafe-inline'");
}

TEST(AssetCspModification, AnswersInBothForms) {
  // The value takes either a bool or a list of directive names. false allows every directive, true
  // allows none, and a list blocks only the names it holds.
  AssetCspModification flag_off{false};
  EXPECT_TRUE(flag_off.allows("script-src"));
  EXPECT_TRUE(flag_off.allows("style-src"));

  AssetCspModification flag_on{true};
  EXPECT_FALSE(flag_on.allows("script-src"));
  EXPECT_FALSE(flag_on.allows("style-src"));

  AssetCspModification list{std::vector<std::string>{"script-src"}};
  EXPECT_FALSE(list.allows("script-src"));
  EXPECT_TRUE(list.allows("style-src"));
  // Names are matched byte for byte, so a different case is not blocked.
  EXPECT_TRUE(list.allows("Script-Src"));  // compared byte for byte

  // The built config uses the form that allows script-src.
  EXPECT_TRUE(make_shell_config().app.security.asset_csp_modification.allows("script-src"));
}

TEST(PluginSettings, OnlyTheUpdaterHasAnEntry) {
  const ShellConfig config = make_shell_config();
  EXPECT_EQ(config.plugins.size(), 1u);
  for (const char* plugin : {"shell", "store", "process", "notification"}) {
    // find returns a pointer, null when the plugin has no entry.
    EXPECT_EQ(config.plugins.find(plugin), nullptr) << plugin;
  }
  const nlohmann::json* updater = config.plugins.find("updater");
  ASSERT_NE(updater, nullptr);
  // The updater object has exactly two keys, endpoints and pubkey.
  ASSERT_EQ(updater->size(), 2u);
  ASSERT_TRUE(updater->at("endpoints").is_array());
  ASSERT_EQ(updater->at("endpoints").size(), 1u);
  // The endpoint is built from kProductionHost, and the double-brace placeholders are kept as
  // literal text in the setting.
  EXPECT_EQ(updater->at("endpoints")[0],
            "https://" + std::string(deployment::kProductionHost) +
                "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_EQ(updater->at("pubkey"), std::string(deployment::kUpdaterPubkey));
  // The key text must be exactly 152 characters long.
  EXPECT_EQ(updater->at("pubkey").get<std::string>().size(), 152u);
}

TEST(PluginSettings, PutHandsBackTheReplacedValue) {
  PluginSettings settings;
  // put returns an empty optional for a new name and the previous value when replacing one.
  EXPECT_FALSE(settings.put("updater", 1).has_value());
  auto old = settings.put("updater", 2);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old, 1);
  EXPECT_EQ(*settings.find("updater"), 2);

  nlohmann::json object = nlohmann::json::object();
  EXPECT_FALSE(json_object_put(object, "a", "x").has_value());
  // json_object_put follows the same contract on a plain JSON object, handing back "x" when "y"
  // replaces it.
  EXPECT_EQ(json_object_put(object, "a", "y"), nlohmann::json("x"));
}

TEST(PackageDetails, CarryTheParsedVersion) {
  auto details = make_package_details();
  ASSERT_TRUE(details.ok());
  EXPECT_EQ(details->name, "Tessora");
  EXPECT_EQ(details->package_name, "tessora-desktop-app");
  EXPECT_EQ(details->authors, "");
  // A find result of 0 means the description starts with this text, which includes U+2014.
  EXPECT_EQ(details->description.find("Fernwick desktop app \u2014 thin "), 0u);
  EXPECT_EQ(details->version, SemanticVersion::parse("0.4.28").value());
  EXPECT_LT(details->version, SemanticVersion::parse("0.4.29").value());
  EXPECT_LT(details->version, SemanticVersion::parse("0.5.0").value());
  // A pre-release sorts below its release, so 0.4.28 is greater than 0.4.28-beta.
  EXPECT_GT(details->version, SemanticVersion::parse("0.4.28-beta").value());
  EXPECT_TRUE(details->version.pre_release.empty());
  // The parsed version carries no pre-release or build parts.
  EXPECT_TRUE(details->version.build.empty());
}

}  // namespace
}  // namespace tessora
