// Web-process side of the page bridge. Defines PageBridge and PageApi in every frame before the
// document's own scripts, and stamps each call with the URL of the document that made it, read
// here in the web process; nothing the page supplies decides where a call comes from.
//
// The frame is not asked for that URL: while a navigation of the frame is pending, and while the
// leaving document runs its pagehide, unload and beforeunload handlers, the frame already reports
// the incoming address. Each document is kept instead, as the extension's own isolated script
// world sees it, from the moment its window object appears; its URL is read from there at call
// time, so it follows the document's own history.pushState and fragment changes and nothing
// else. The page cannot reach the isolated world's objects.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge_protocol.hpp"
#include "core/gobject_handle.hpp"
#include "tessora/bridge_bootstrap.hpp"

namespace tessora::bridge {
namespace {

struct FrameRecord {
  std::uint64_t generation = 0;
  WebKitFrame* frame = nullptr;  // weak: cleared by the frame's weak-ref notification
  WebKitWebPage* page = nullptr;
  glib::Object<JSCContext> context;
  glib::Object<JSCValue> dispatch;
  // The document's settler of pending calls: settle(id, ok, text).
  glib::Object<JSCValue> settle;
  // The frame's current document, as the isolated world sees it.
  glib::Object<JSCValue> document;
};

struct Extension {
  std::vector<std::string> page_api_scripts;
  std::map<std::uint64_t, FrameRecord> frames;
  std::uint64_t next_generation = 1;
  // Where the extension reads documents' URLs, out of the pages' reach.
  glib::Object<WebKitScriptWorld> reading_world;
};

// What a document's native send function is bound to. A call made through a binding whose
// generation is no longer the frame's current one comes from a replaced document.
struct FrameBinding {
  Extension* extension;
  std::uint64_t frame_id;
  std::uint64_t generation;
};

// A call waiting for its reply. The settler is the calling document's own, so the answer reaches
// that document even when the frame has moved on.
struct PendingCall {
  glib::Object<JSCValue> settle;
  double id;
};

void clear_exception(JSCContext* context) {
  if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
}

void settle_call(const PendingCall& call, bool ok, const char* text) {
  glib::Object<JSCValue> result = glib::adopt(jsc_value_function_call(
      call.settle.get(), G_TYPE_DOUBLE, call.id, G_TYPE_BOOLEAN, ok ? TRUE : FALSE, G_TYPE_STRING, text,
      G_TYPE_NONE));
  clear_exception(jsc_value_get_context(call.settle.get()));
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  glib::Object<WebKitUserMessage> reply = glib::adopt(webkit_web_page_send_message_to_view_finish(
      WEBKIT_WEB_PAGE(source), result, &raw_error));
  glib::ErrorPtr error(raw_error);
  if (!reply) {
    settle_call(*pending, false, error ? error->message : "the shell did not answer");
    return;
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kReplyFormat))) {
    settle_call(*pending, false, "the shell sent a malformed answer");
    return;
  }
  // The two members read one by one: cheaper than a format string, and the text stays valid as
  // long as the reply does.
  GVariant* ok = g_variant_get_child_value(parameters, 0);
  const bool succeeded = g_variant_get_boolean(ok) != FALSE;
  g_variant_unref(ok);
  GVariant* text = g_variant_get_child_value(parameters, 1);
  settle_call(*pending, succeeded, g_variant_get_string(text, nullptr));
  g_variant_unref(text);
}

// The URL of the document recorded for `record`, handed over to the caller; null (a URL the gate
// refuses) when there is none.
gchar* document_url(const FrameRecord& record) {
  if (!record.document) return nullptr;
  glib::Object<JSCValue> url =
      glib::adopt(jsc_value_object_get_property(record.document.get(), "URL"));
  if (!url || !jsc_value_is_string(url.get())) return nullptr;
  return jsc_value_to_string(url.get());
}

// Takes the frame's document as it is when its window object appears: the document that the
// bindings made now belong to.
glib::Object<JSCValue> current_document(Extension* extension, WebKitFrame* frame) {
  glib::Object<JSCContext> reading = glib::adopt(
      webkit_frame_get_js_context_for_script_world(frame, extension->reading_world.get()));
  if (!reading) return {};
  glib::Object<JSCValue> document = glib::adopt(jsc_context_get_value(reading.get(), "document"));
  clear_exception(reading.get());
  if (!document || !jsc_value_is_object(document.get())) return {};
  return document;
}

// The native half of PageBridge.callCommand: false when the calling document has been replaced
// (the page then rejects the call itself), true once the call is on its way.
gboolean native_send(const char* command, const char* arguments, double id, gpointer data) {
  auto* binding = static_cast<FrameBinding*>(data);
  auto found = binding->extension->frames.find(binding->frame_id);
  if (found == binding->extension->frames.end() || found->second.frame == nullptr ||
      found->second.generation != binding->generation || !found->second.settle) {
    return FALSE;
  }
  FrameRecord& record = found->second;
  gchar* url = document_url(record);
  // In the order of kCallFormat.
  GVariant* items[] = {
      g_variant_new_string(command != nullptr ? command : ""),
      g_variant_new_string(arguments != nullptr ? arguments : "{}"),
      g_variant_new_uint64(binding->frame_id),
      url != nullptr ? g_variant_new_take_string(url) : g_variant_new_string(""),
  };
  GVariant* parameters = g_variant_new_tuple(items, G_N_ELEMENTS(items));
  WebKitUserMessage* message = webkit_user_message_new(kCallMessage, parameters);
  auto* pending = new PendingCall{glib::ref(record.settle.get()), id};
  webkit_web_page_send_message_to_view(record.page, message, nullptr, on_reply, pending);
  return TRUE;
}

void forget_frame(gpointer data, GObject* frame) {
  auto* extension = static_cast<Extension*>(data);
  for (auto it = extension->frames.begin(); it != extension->frames.end(); ++it) {
    if (it->second.frame == reinterpret_cast<WebKitFrame*>(frame)) {
      it->second.frame = nullptr;
      extension->frames.erase(it);
      return;
    }
  }
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  auto* extension = static_cast<Extension*>(data);
  glib::Object<JSCContext> context =
      glib::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;

  std::uint64_t frame_id = webkit_frame_get_id(frame);
  auto [slot, inserted] = extension->frames.try_emplace(frame_id);
  FrameRecord& record = slot->second;
  if (inserted) g_object_weak_ref(G_OBJECT(frame), forget_frame, extension);
  record.generation = extension->next_generation++;
  record.frame = frame;
  record.page = page;
  record.context = glib::ref(context.get());
  record.dispatch.reset();
  record.settle.reset();
  record.document = current_document(extension, frame);

  auto* binding = new FrameBinding{extension, frame_id, record.generation};
  glib::Object<JSCValue> send = glib::adopt(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(native_send), binding,
      [](gpointer p) { delete static_cast<FrameBinding*>(p); }, G_TYPE_BOOLEAN, 3, G_TYPE_STRING,
      G_TYPE_STRING, G_TYPE_DOUBLE));

  const std::string_view bootstrap_text = page_api::kBridgeBootstrapScript;
  glib::Object<JSCValue> bootstrap = glib::adopt(jsc_context_evaluate_with_source_uri(
      context.get(), bootstrap_text.data(), static_cast<gssize>(bootstrap_text.size()),
      "tessora://bridge/bootstrap.js", 1));
  if (!bootstrap || !jsc_value_is_function(bootstrap.get())) {
    clear_exception(context.get());
    return;
  }
  glib::Object<JSCValue> parts = glib::adopt(
      jsc_value_function_call(bootstrap.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_NONE));
  if (!parts || !jsc_value_is_array(parts.get())) {
    clear_exception(context.get());
    return;
  }
  record.dispatch = glib::adopt(jsc_value_object_get_property_at_index(parts.get(), 0));
  record.settle = glib::adopt(jsc_value_object_get_property_at_index(parts.get(), 1));
  glib::Object<JSCValue> internals =
      glib::adopt(jsc_value_object_get_property_at_index(parts.get(), 2));

  // The first page-API script evaluates to a function of the bridge internals and defines
  // PageApi; the plugins' scripts add their members to it. PageApi is frozen afterwards.
  for (std::size_t i = 0; i < extension->page_api_scripts.size(); ++i) {
    const std::string& text = extension->page_api_scripts[i];
    if (text.empty()) continue;
    std::string uri = "tessora://page-api/" + std::to_string(i) + ".js";
    glib::Object<JSCValue> value = glib::adopt(jsc_context_evaluate_with_source_uri(
        context.get(), text.c_str(), static_cast<gssize>(text.size()), uri.c_str(), 1));
    if (value && jsc_value_is_function(value.get())) {
      glib::Object<JSCValue> ignored = glib::adopt(jsc_value_function_call(
          value.get(), JSC_TYPE_VALUE, internals.get(), G_TYPE_NONE));
    }
    clear_exception(context.get());
  }
  glib::Object<JSCValue> frozen = glib::adopt(jsc_context_evaluate(
      context.get(), "if (typeof window.PageApi === 'object' && window.PageApi) "
                     "Object.freeze(window.PageApi);", -1));
  clear_exception(context.get());
}

void deliver_event(Extension* extension, GVariant* parameters) {
  const char* event = nullptr;
  const char* payload = nullptr;
  GVariantIter* targets = nullptr;
  // kEventFormat, its texts borrowed from the message.
  g_variant_get(parameters, "(&s&sa(tt))", &event, &payload, &targets);
  std::map<std::uint64_t, std::string> ids_by_frame;
  guint64 listener = 0;
  guint64 frame = 0;
  while (g_variant_iter_next(targets, kEventTargetFormat, &listener, &frame)) {
    std::string& ids = ids_by_frame[frame];
    ids += ids.empty() ? "[" : ",";
    ids += std::to_string(listener);
  }
  g_variant_iter_free(targets);
  for (auto& [frame_id, ids] : ids_by_frame) {
    auto found = extension->frames.find(frame_id);
    if (found == extension->frames.end() || !found->second.dispatch) continue;
    ids += "]";
    JSCContext* context = found->second.context.get();
    glib::Object<JSCValue> result = glib::adopt(jsc_value_function_call(
        found->second.dispatch.get(), G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_STRING,
        ids.c_str(), G_TYPE_NONE));
    clear_exception(context);
  }
}

gboolean on_page_message(WebKitWebPage* /*page*/, WebKitUserMessage* message, gpointer data) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kEventMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kEventFormat))) {
    deliver_event(static_cast<Extension*>(data), parameters);
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension* /*self*/, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), data);
}

}  // namespace
}  // namespace tessora::bridge

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  using namespace tessora::bridge;
  // Lives as long as the web process.
  auto* state = new Extension();
  state->reading_world = tessora::glib::adopt(webkit_script_world_new());
  auto* data = const_cast<GVariant*>(user_data);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(kInitFormat))) {
    GVariantIter* scripts = nullptr;
    g_variant_get(data, "(as)", &scripts);
    const char* text = nullptr;
    while (g_variant_iter_next(scripts, "&s", &text)) state->page_api_scripts.emplace_back(text);
    g_variant_iter_free(scripts);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), state);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), state);
}
