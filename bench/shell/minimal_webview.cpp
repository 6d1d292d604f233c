// The baseline of the shell benchmarks: the smallest WebKitGTK program that shows the same
// wrapper page from the same local origin, with the same probe script and a native round trip
// through the webview's own script-message channel. Built with TESSORA_BENCH_RELOAD it shows the
// page-memory benchmark's page instead, from the same origin, which loads itself again and again.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "assets/local_asset_request.hpp"
#include "config/shell_config.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_assets.hpp"

#if defined(TESSORA_BENCH_RELOAD)
#include "tessora/bench_reload_page.hpp"
#else
#include "tessora/bench_probe.hpp"
#endif

namespace {

#if defined(TESSORA_BENCH_RELOAD)
// The first page loaded. In the reload build, serve answers this path itself instead of using the
// asset table.
constexpr const char* kFirstPath = "/reload.html";
#else
constexpr const char* kFirstPath = "/index.html";
#endif

// The state the scheme handler reads on every request. main keeps the only instance as a static,
// so the pointer given to the scheme registration stays valid for the whole program.
struct Served {
  tessora::PageAssetTable table = tessora::embedded_page_assets();
  tessora::LocalAssetServing serving;
};

// In the reload build, any path ending in /reload.html is answered with the compiled-in page and
// only a content type. Every other request goes through serve_local_asset_request against the
// local origin, which supplies the body, content type and headers.
void serve(WebKitURISchemeRequest* request, gpointer data) {
#if defined(TESSORA_BENCH_RELOAD)
  if (g_str_has_suffix(webkit_uri_scheme_request_get_path(request), kFirstPath) != FALSE) {
    const std::string_view page = tessora::bench::kBenchReloadPage;
    // No free function is given, so the stream reads the page's bytes in place, and those bytes
    // must outlive it.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()),
                                     "text/html");
    g_object_unref(stream);
    return;
  }
#endif
  auto* served = static_cast<Served*>(data);
  auto answer =
      tessora::serve_local_asset_request(served->table, webkit_uri_scheme_request_get_uri(request),
                                         tessora::deployment::kLocalOrigin, served->serving);
  if (!answer) {
    // Any failure to serve is reported to WebKit as a not-found I/O error that carries the
    // message.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body is copied to a heap string that the GBytes owns. The lambda deletes that string when
  // the last reference to the bytes drops, which can happen after this function returns while the
  // stream is still being read.
  auto* body = new std::string(answer->body.begin(), answer->body.end());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs drop only this function's references. The response, stream and bytes stay alive
  // as long as WebKit still holds them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

#if !defined(TESSORA_BENCH_RELOAD)
// Answers every message on the "bench" handler with the version text, so the probe script can time
// a native round trip. Returning TRUE reports the message as handled with a reply.
gboolean answer_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                        gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), TESSORA_VERSION_TEXT);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}
#endif

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  // Static, so the &served pointer passed to register_uri_scheme lives as long as the program.
  static Served served;
  tessora::ShellConfig config = tessora::make_shell_config();
  served.serving.content_security_policy = config.app.security.content_security_policy;
  // The modification is copied into the lambda by value, so the callback does not refer to config
  // after main's locals change.
  auto modification = config.app.security.asset_csp_modification;
  served.serving.may_modify_csp = [modification](std::string_view d) {
    return modification.allows(d);
  };

  WebKitWebContext* context = webkit_web_context_new();
  const std::string scheme(tessora::deployment::kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &served, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marks the local scheme as secure and as allowed for CORS. Without this, pages served from it
  // would not count as a secure context, and the view would refuse their cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
#if !defined(TESSORA_BENCH_RELOAD)
  // Injected at document start in the top frame only, so the probe is in place before the page's
  // own scripts run.
  WebKitUserScript* probe = webkit_user_script_new(
      std::string(tessora::bench::kBenchProbeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  // The detailed signal "::bench" fires only for messages sent to the handler registered under
  // that name just below.
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(answer_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
#endif

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Like the shell, a navigation that fails before it commits keeps the current page.
  g_signal_connect(
      view, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gchar*, GError*, gpointer) -> gboolean {
        // Returning TRUE for a failure while a load starts or redirects suppresses the default
        // error page, so the current page stays. Failures at later load stages get the default
        // handling.
        return event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
      }),
      nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  // For example, the local origin followed by "/index.html", or by "/reload.html" in the reload
  // build.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           (std::string(tessora::deployment::kLocalOrigin) + kFirstPath).c_str());
  // Runs until the window's destroy signal calls gtk_main_quit.
  gtk_main();
  return 0;
}
