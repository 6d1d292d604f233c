#include "local_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "base/gobject_handle.hpp"
#include "base/no_unwind.hpp"
#include "tessora/deployment.hpp"
#include "tessora/page_api_modules.hpp"
#include "url/parsed_url.hpp"

namespace tessora {

namespace {

// scheme://host[:port] of a page URL; the URL standard gives custom schemes no origin, so it is
// made here from the parts.
std::string origin_of(std::string_view page_url) {
  auto parsed = url::parse_url(page_url);
  if (!parsed || !parsed->host) return "null";
  std::string origin = parsed->scheme + "://" + *parsed->host;
  if (parsed->port) origin += ":" + std::to_string(*parsed->port);
  return origin;
}

std::string path_of(std::string_view request_url) {
  std::size_t cut = request_url.find_first_of("?#");
  std::string_view head = request_url.substr(0, cut);
  std::size_t scheme_end = head.find("://");
  if (scheme_end == std::string_view::npos) return "/";
  std::size_t path_start = head.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos) return "/";
  return std::string(head.substr(path_start));
}

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const LocalRequestHandler*>(data);
  LocalRequest local;
  local.url = webkit_uri_scheme_request_get_uri(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  local.requesting_origin = origin_of(page != nullptr ? page : local.url);

  LocalResponse answer = answer_local_request(*handler, local);

  auto* body = new std::string(std::move(answer.body));
  glib::BytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  glib::Object<GInputStream> stream =
      glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  glib::Object<WebKitURISchemeResponse> response = glib::adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  run_without_unwinding("local-scheme", [&] { answer_request(request, data); });
}

}  // namespace

LocalResponse answer_local_request(const LocalRequestHandler& handler,
                                   const LocalRequest& request) {
  std::string path = path_of(request.url);
  if (path.starts_with(kPageApiPrefix)) {
    LocalResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", request.requesting_origin);
    if (path == std::string(kPageApiPrefix) + "shell.js") {
      response.content_type = "text/javascript; charset=utf-8";
      response.body = std::string(page_api::kShellApiModule);
    } else {
      response.status = 404;
      response.content_type = "text/plain; charset=utf-8";
      response.body = "no page API module at " + path;
    }
    return response;
  }
  if (!handler) {
    LocalResponse response;
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "no page assets";
    return response;
  }
  return handler(request);
}

void register_local_scheme(WebKitWebContext* context, const LocalRequestHandler* handler) {
  const std::string scheme(deployment::kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<LocalRequestHandler*>(handler), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Only documents of the scheme itself may frame, open or navigate to its pages: a remote page
  // that loaded the wrapper page with a target of its choosing would have it check for an update
  // with the local pages' rights and then go wherever the remote page said. The shell's own loads
  // and the local pages' reloads are not asked.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace tessora
