/*
 * Switches off each of the three WebKit features that throttle a hidden page in one view's
 * settings, by walking WebKit's full feature list and matching the identifiers.
 */
#include "webkit/webview_background.hpp"

#include <array>
#include <string_view>

namespace tessora {

namespace {
constexpr std::array<std::string_view, 3> kBackgroundThrottlingFeatures{
    "HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension",
    "PageVisibilityBasedProcessSuppression"};
}

void stop_background_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view identifier = webkit_feature_get_identifier(feature);
    // A name missing from this WebKit's list never matches, so only the features the list holds
    // are switched off.
    for (std::string_view wanted : kBackgroundThrottlingFeatures) {
      if (identifier == wanted) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace tessora
