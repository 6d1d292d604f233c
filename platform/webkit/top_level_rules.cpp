#include "webkit/top_level_rules.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/gobject_handle.hpp"
#include "core/no_unwind.hpp"

namespace tessora {

namespace {

// Compiled rules are kept under a name that carries a digest of their source: a later start with
// the same hosts loads them from disk instead of compiling them again, and a start with other
// hosts never picks up rules compiled for the old ones.
constexpr std::string_view kRuleListPrefix = "top-level-hosts-";

struct FilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    if (filter != nullptr) webkit_user_content_filter_unref(filter);
  }
};
using FilterPtr = std::unique_ptr<WebKitUserContentFilter, FilterUnref>;

// A folder of our own for rules that cannot be kept in the cache folder; gone with the installation
// (the filter, once in, no longer needs its file).
struct TemporaryFolder {
  std::string path;
  TemporaryFolder() = default;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

struct Installation {
  glib::Object<WebKitUserContentFilterStore> store;
  glib::Object<WebKitUserContentManager> content;
  glib::Object<GCancellable> cancellable;
  std::string identifier;
  std::string rules;
  std::function<void(Result<void>)> done;
  TemporaryFolder temporary;
};

// WebKit reads a file name through GLib's file-name encoding (UTF-8), and aborts on one it cannot
// read: a cache folder under a home folder named in Latin-1, say.
bool webkit_reads_file_name(const std::string& path) {
  glib::CharPtr text(g_filename_to_utf8(path.c_str(), -1, nullptr, nullptr, nullptr));
  return text != nullptr;
}

std::string rule_list_identifier(const std::string& rules) {
  glib::CharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(rules.data()), rules.size()));
  return std::string(kRuleListPrefix) + digest.get();
}

// Rule lists compiled for other hosts (or kept under the name without a digest) are of no further
// use.
void forget_other_rules(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> kept(static_cast<std::string*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
  if (identifiers == nullptr) return;
  for (gchar** id = identifiers; *id != nullptr; ++id) {
    std::string_view name = *id;
    if (name.starts_with(kRuleListPrefix.substr(0, kRuleListPrefix.size() - 1)) && name != *kept) {
      webkit_user_content_filter_store_remove(store, *id, nullptr, nullptr, nullptr);
    }
  }
  g_strfreev(identifiers);
}

void on_identifiers(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { forget_other_rules(source, result, data); });
}

void finish(std::unique_ptr<Installation> installation, FilterPtr filter, const GError* error) {
  // The window that asked may be gone.
  if (g_cancellable_is_cancelled(installation->cancellable.get())) return;
  if (!filter) {
    installation->done(
        Err{std::string(error != nullptr ? error->message : "the content rules did not compile")});
    return;
  }
  webkit_user_content_manager_add_filter(installation->content.get(), filter.get());
  installation->done({});
}

void saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  if (filter) {
    webkit_user_content_filter_store_fetch_identifiers(
        installation->store.get(), nullptr, on_identifiers, new std::string(installation->identifier));
  }
  finish(std::move(installation), std::move(filter), error.get());
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { saved(source, result, data); });
}

void loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  if (filter || g_cancellable_is_cancelled(installation->cancellable.get())) {
    finish(std::move(installation), std::move(filter), error.get());
    return;
  }
  // Not compiled yet, or compiled by another version of the webview: compiled now.
  glib::BytesPtr bytes(g_bytes_new(installation->rules.data(), installation->rules.size()));
  WebKitUserContentFilterStore* store = installation->store.get();
  GCancellable* cancellable = installation->cancellable.get();
  const std::string identifier = installation->identifier;
  webkit_user_content_filter_store_save(store, identifier.c_str(), bytes.get(), cancellable, on_saved,
                                        installation.release());
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { loaded(source, result, data); });
}

}  // namespace

void install_top_level_rules(WebKitUserContentManager* content, const NavigationHosts& hosts,
                             const std::string& storage_folder, GCancellable* cancellable,
                             std::function<void(Result<void>)> done) {
  std::string rules = top_level_content_rules(hosts);
  std::string identifier = rule_list_identifier(rules);
  // Such rules are compiled at each start in a private folder instead of being kept.
  std::string folder = storage_folder;
  TemporaryFolder temporary;
  if (!webkit_reads_file_name(folder)) {
    glib::CharPtr made(g_dir_make_tmp("tessora-content-rules-XXXXXX", nullptr));
    if (!made || !webkit_reads_file_name(made.get())) {
      done(Err{std::string("the cache folder's path is not UTF-8 text, and no temporary folder could stand in")});
      return;
    }
    folder = temporary.path = made.get();
  }
  auto* installation = new Installation{
      glib::adopt(webkit_user_content_filter_store_new(folder.c_str())), glib::ref(content),
      glib::ref(cancellable), identifier, std::move(rules), std::move(done), {}};
  installation->temporary.path = std::exchange(temporary.path, {});
  webkit_user_content_filter_store_load(installation->store.get(), identifier.c_str(), cancellable,
                                        on_loaded, installation);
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
