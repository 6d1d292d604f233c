#include "webkit/website_data.hpp"

#include "webkit/stderr_writer.hpp"

namespace tessora {

glib::Object<WebKitWebContext> make_web_context(const std::string& name) {
  // Not the program name that GLib takes from the launch: a restart runs /proc/self/exe, and a
  // link or a renamed copy has a name of its own, and each would start on empty folders.
  const glib::CharPtr data(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  const glib::CharPtr cache(g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr));
  // WebKit takes its folders as UTF-8 text and turns any other name into none, which sends the
  // data into the working folder: such a run keeps its website data in memory instead.
  if (g_utf8_validate(data.get(), -1, nullptr) == FALSE ||
      g_utf8_validate(cache.get(), -1, nullptr) == FALSE) {
    write_stderr(
        "[webview] website data is kept for this run only: the path of its folder is not valid "
        "UTF-8 text\n");
    return glib::adopt(webkit_web_context_new_ephemeral());
  }
  const glib::Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  // Without a storage of their own, cookies live in the network process's memory and end with it.
  const glib::CharPtr cookies(g_build_filename(data.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return glib::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace tessora
