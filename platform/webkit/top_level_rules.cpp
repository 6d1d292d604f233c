#include "webkit/top_level_rules.hpp"

#include <memory>

#include "webkit/gobject_handle.hpp"

namespace tessora {

namespace {

constexpr const char* kRuleListId = "top-level-hosts";

struct FilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    if (filter != nullptr) webkit_user_content_filter_unref(filter);
  }
};

struct Installation {
  glib::Object<WebKitUserContentManager> content;
  glib::Object<GCancellable> cancellable;
  std::function<void(Result<void>)> done;
};

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  std::unique_ptr<WebKitUserContentFilter, FilterUnref> filter(
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source),
                                                   result, &raw_error));
  glib::ErrorPtr error(raw_error);
  // The window that asked may be gone.
  if (g_cancellable_is_cancelled(installation->cancellable.get())) return;
  if (!filter) {
    installation->done(
        Err{std::string(error ? error->message : "the content rules did not compile")});
    return;
  }
  webkit_user_content_manager_add_filter(installation->content.get(), filter.get());
  installation->done({});
}

}  // namespace

void install_top_level_rules(WebKitUserContentManager* content, const NavigationHosts& hosts,
                             const std::string& storage_folder, GCancellable* cancellable,
                             std::function<void(Result<void>)> done) {
  glib::Object<WebKitUserContentFilterStore> store =
      glib::adopt(webkit_user_content_filter_store_new(storage_folder.c_str()));
  const std::string rules = top_level_content_rules(hosts);
  glib::BytesPtr bytes(g_bytes_new(rules.data(), rules.size()));
  auto* installation = new Installation{glib::ref(content), glib::ref(cancellable), std::move(done)};
  webkit_user_content_filter_store_save(store.get(), kRuleListId, bytes.get(), cancellable,
                                        on_saved, installation);
}

void stop_link_preconnect(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "LinkPreconnect") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace tessora
