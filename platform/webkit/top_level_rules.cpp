#include "webkit/top_level_rules.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/gobject_handle.hpp"
#include "base/no_unwind.hpp"
#include "webkit/compiled_rules_check.hpp"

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

struct Installation {
  glib::Object<WebKitUserContentManager> content;
  glib::Object<GCancellable> cancellable;
  std::string cache_folder;
  std::string identifier;
  std::string rules;
  std::function<void(Result<InstalledRules>)> done;
  glib::Object<WebKitUserContentFilterStore> store;  // the store being read or written
  InstalledRules outcome;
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

std::string error_text(const GError* error, const char* fallback) {
  return error != nullptr ? error->message : fallback;
}

// Rule lists compiled for other hosts (or kept under the name without a digest) are of no further
// use, nor are their digests.
void forget_other_rules(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> kept(static_cast<std::string*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
  if (identifiers == nullptr) return;
  for (gchar** id = identifiers; *id != nullptr; ++id) {
    std::string_view name = *id;
    if (name.starts_with(kRuleListPrefix.substr(0, kRuleListPrefix.size() - 1)) && name != *kept) {
      webkit_user_content_filter_store_remove(store, *id, nullptr, nullptr, nullptr);
      glib::CharPtr digest(
          g_strdup_printf("%s/%s.digest", webkit_user_content_filter_store_get_path(store), *id));
      g_unlink(digest.get());
    }
  }
  g_strfreev(identifiers);
}

void on_identifiers(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { forget_other_rules(source, result, data); });
}

// Work on files, off the main thread: a cache folder may be slow, or hold anything.
struct FileWork {
  FileWork(std::string cache_folder, std::string rules_identifier,
           std::vector<std::string> bases = {})
      : folder(std::move(cache_folder)),
        identifier(std::move(rules_identifier)),
        run_bases(std::move(bases)) {}

  std::string folder;
  std::string identifier;
  // Where a private folder of the run may be made, in order.
  std::vector<std::string> run_bases;
  CompiledRulesState state = CompiledRulesState::absent;
  // The private folder that holds the checked bytes.
  std::optional<std::string> placed_in;
};

// The session's runtime folder first, then the temporary folder.
std::vector<std::string> run_folder_bases() {
  std::vector<std::string> bases;
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && g_path_is_absolute(runtime)) {
    bases.emplace_back(runtime);
  }
  bases.emplace_back(g_get_tmp_dir());
  return bases;
}

// A fresh folder that only this account can reach and whose path the webview can read, in the
// first of `bases` that takes one; or why none did.
Result<std::string> make_run_folder(const std::vector<std::string>& bases) {
  std::string failure = "no folder to make one in";
  for (const std::string& base : bases) {
    glib::CharPtr folder(g_build_filename(base.c_str(), "content-rules-XXXXXX", nullptr));
    if (!webkit_reads_file_name(folder.get())) {
      failure = "the path of " + base + " is not UTF-8 text";
      continue;
    }
    if (g_mkdtemp_full(folder.get(), 0700) == nullptr) {
      failure = std::string("cannot make a folder in ") + base + ": " + g_strerror(errno);
      continue;
    }
    return std::string(folder.get());
  }
  return Err{std::move(failure)};
}

void run_off_main(Installation* installation, GTaskThreadFunc work, GAsyncReadyCallback then) {
  GTask* task = g_task_new(nullptr, nullptr, then, installation);
  g_task_set_task_data(
      task, new FileWork(installation->cache_folder, installation->identifier, run_folder_bases()),
      +[](gpointer data) { delete static_cast<FileWork*>(data); });
  g_task_run_in_thread(task, work);
  g_object_unref(task);
}

void finish(std::unique_ptr<Installation> installation, FilterPtr filter, std::string failure) {
  // The window that asked may be gone.
  if (g_cancellable_is_cancelled(installation->cancellable.get())) return;
  if (!filter) {
    installation->done(Err{std::move(failure)});
    return;
  }
  webkit_user_content_manager_add_filter(installation->content.get(), filter.get());
  installation->done(std::move(installation->outcome));
}

void compile_into(std::unique_ptr<Installation> installation, const std::string& folder,
                  GAsyncReadyCallback then) {
  installation->store = glib::adopt(webkit_user_content_filter_store_new(folder.c_str()));
  glib::BytesPtr bytes(g_bytes_new(installation->rules.data(), installation->rules.size()));
  WebKitUserContentFilterStore* store = installation->store.get();
  GCancellable* cancellable = installation->cancellable.get();
  const std::string identifier = installation->identifier;
  webkit_user_content_filter_store_save(store, identifier.c_str(), bytes.get(), cancellable, then,
                                        installation.release());
}

void saved_for_run(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  std::string failure =
      "the cache folder: " + installation->outcome.not_cached.value_or("") +
      "; a private folder: " + error_text(error.get(), "the rules did not compile");
  finish(std::move(installation), std::move(filter), std::move(failure));
}

void on_saved_for_run(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { saved_for_run(source, result, data); });
}

// The cache folder cannot take the rules: they are compiled for this run alone, into a folder
// that only this account can reach.
void compile_for_run(std::unique_ptr<Installation> installation) {
  auto folder = make_run_folder(run_folder_bases());
  if (!folder) {
    std::string failure = "the cache folder: " + installation->outcome.not_cached.value_or("") +
                          "; " + folder.error();
    finish(std::move(installation), nullptr, std::move(failure));
    return;
  }
  installation->outcome.run_folder = std::make_unique<RunRulesFolder>(*folder);
  compile_into(std::move(installation), *folder, on_saved_for_run);
}

void saved_in_cache(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  if (!filter) {
    if (g_cancellable_is_cancelled(installation->cancellable.get())) return;
    // Read-only, full, or not a folder at all: the rules still go in, compiled elsewhere.
    installation->outcome.not_cached = error_text(error.get(), "the rules did not compile");
    compile_for_run(std::move(installation));
    return;
  }
  // The digest of what was just compiled lets later starts trust the file. Without it (a write
  // that failed) the next start compiles again.
  auto* record = new FileWork(installation->cache_folder, installation->identifier);
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(
      task, record, +[](gpointer work) { delete static_cast<FileWork*>(work); });
  g_task_run_in_thread(
      task, +[](GTask* self, gpointer, gpointer work, GCancellable*) {
        run_without_unwinding("nav-policy", [work] {
          const auto* files = static_cast<FileWork*>(work);
          (void)record_compiled_rules(files->folder, files->identifier);
        });
        g_task_return_boolean(self, TRUE);
      });
  g_object_unref(task);
  webkit_user_content_filter_store_fetch_identifiers(installation->store.get(), nullptr,
                                                     on_identifiers,
                                                     new std::string(installation->identifier));
  finish(std::move(installation), std::move(filter), {});
}

void on_saved_in_cache(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { saved_in_cache(source, result, data); });
}

void loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  GError* raw_error = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  if (filter || g_cancellable_is_cancelled(installation->cancellable.get())) {
    finish(std::move(installation), std::move(filter), error_text(error.get(), ""));
    return;
  }
  // Compiled by another version of the webview: compiled now.
  installation->outcome.run_folder.reset();
  installation->outcome.from_cache = false;
  const std::string folder = installation->cache_folder;
  compile_into(std::move(installation), folder, on_saved_in_cache);
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { loaded(source, result, data); });
}

void checked(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Installation> installation(static_cast<Installation*>(data));
  auto* files = static_cast<FileWork*>(g_task_get_task_data(G_TASK(result)));
  if (files->placed_in) {
    // Removed with the rules' holder, the webview's copy included, whatever happens next.
    installation->outcome.run_folder = std::make_unique<RunRulesFolder>(*files->placed_in);
  }
  if (g_cancellable_is_cancelled(installation->cancellable.get())) return;
  if (files->state == CompiledRulesState::checks_out && files->placed_in) {
    // The webview reads the bytes that were checked, from a folder of this run: whatever the cache
    // file has become since, it is not what is loaded.
    installation->outcome.from_cache = true;
    installation->store =
        glib::adopt(webkit_user_content_filter_store_new(files->placed_in->c_str()));
    WebKitUserContentFilterStore* store = installation->store.get();
    GCancellable* cancellable = installation->cancellable.get();
    const std::string identifier = installation->identifier;
    webkit_user_content_filter_store_load(store, identifier.c_str(), cancellable, on_loaded,
                                          installation.release());
    return;
  }
  // A cached file that checks out but has nowhere to be copied to is compiled again as well: the
  // webview never reads it where it lies.
  installation->outcome.compiled_again = files->state == CompiledRulesState::damaged;
  const std::string folder = installation->cache_folder;
  compile_into(std::move(installation), folder, on_saved_in_cache);
}

void on_checked(GObject* source, GAsyncResult* result, gpointer data) {
  run_without_unwinding("nav-policy", [&] { checked(source, result, data); });
}

}  // namespace

RunRulesFolder::~RunRulesFolder() {
  // Only the webview's files are in it.
  if (GDir* dir = g_dir_open(path_.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      glib::CharPtr file(g_build_filename(path_.c_str(), name, nullptr));
      g_unlink(file.get());
    }
    g_dir_close(dir);
  }
  g_rmdir(path_.c_str());
}

void install_top_level_rules(WebKitUserContentManager* content, const NavigationHosts& hosts,
                             const std::string& storage_folder, CachedRules cached,
                             GCancellable* cancellable,
                             std::function<void(Result<InstalledRules>)> done) {
  std::string rules = top_level_content_rules(hosts);
  std::string identifier = rule_list_identifier(rules);
  auto* installation =
      new Installation{glib::ref(content), glib::ref(cancellable), storage_folder, identifier,
                       std::move(rules),   std::move(done),        nullptr,        {}};
  installation->outcome.identifier = identifier;
  if (!webkit_reads_file_name(storage_folder)) {
    installation->outcome.not_cached = "the cache folder's path is not UTF-8 text";
    compile_for_run(std::unique_ptr<Installation>(installation));
    return;
  }
  if (cached == CachedRules::dropped) {
    run_off_main(
        installation,
        +[](GTask* task, gpointer, gpointer work, GCancellable*) {
          run_without_unwinding("nav-policy", [work] {
            const auto* files = static_cast<FileWork*>(work);
            forget_compiled_rules(files->folder, files->identifier);
          });
          g_task_return_boolean(task, TRUE);
        },
        on_checked);
    return;
  }
  // A cached file is checked before the webview sees it, and copied as checked into a folder of
  // this run; a damaged one goes, and is compiled again.
  run_off_main(
      installation,
      +[](GTask* task, gpointer, gpointer work, GCancellable*) {
        // A check that fails leaves the rules to be compiled again, as if none were there.
        run_without_unwinding("nav-policy", [work] {
          auto* files = static_cast<FileWork*>(work);
          CheckedRules checked = check_compiled_rules(files->folder, files->identifier);
          files->state = checked.state;
          if (checked.state == CompiledRulesState::damaged)
            forget_compiled_rules(files->folder, files->identifier);
          if (checked.state == CompiledRulesState::checks_out) {
            if (auto folder = make_run_folder(files->run_bases); folder) {
              if (place_checked_rules(*folder, files->identifier, checked.bytes))
                files->placed_in = *folder;
              else
                RunRulesFolder written_in_part(*folder);
            }
          }
        });
        g_task_return_boolean(task, TRUE);
      },
      on_checked);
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
