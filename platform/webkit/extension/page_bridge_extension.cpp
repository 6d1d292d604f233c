// Web-process side of the page bridge. Defines PageBridge and PageApi in every frame before the
// document's own scripts, and stamps each call with the URL of the document that made it, read
// here in the web process; nothing the page supplies decides where a call comes from.
//
// The frame is not asked for that URL: while a navigation of the frame is pending, and while the
// leaving document runs its pagehide, unload and beforeunload handlers, the frame already reports
// the incoming address. Each window object instead gets a bridge of its own when it appears, and
// a call is served only while the calling window is the one its frame shows; the URL is then read
// from that window's document as the extension's own isolated script world sees it, so it follows
// the document's own history.pushState and fragment changes and nothing else. The page cannot
// reach the isolated world's objects.
//
// A bridge knows its window by the window's PageBridge, which the page can neither replace nor
// redefine, and holds nothing of the window strongly: a document that is gone leaves nothing
// behind here. A document kept in the back/forward cache and restored from it keeps its window
// and so its bridge; a frame's first document that takes over the window of the frame's initial
// empty one (which its parent may have touched) takes over that window's bridge. A document
// whose origin is opaque (sandboxed by its frame or by its own server) is sent without a URL, so
// the gate refuses it whatever its address says.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_handle.hpp"
#include "bridge_protocol.hpp"
#include "tessora/bridge_bootstrap.hpp"

namespace tessora::bridge {
namespace {

// The bridge of one window object of the page's world.
struct WindowBridge {
  std::uint64_t frame_id = 0;
  // Whether the origin of the window's document is opaque, once a call has asked.
  std::optional<bool> opaque;
  // The window's PageBridge, by which the bridge knows its window, its event dispatcher and its
  // settler of pending calls: settle(id, ok, text). Weak, like everything the bridge knows of its
  // window: the window's send function owns the bridge, so a strong reference from here would
  // be a root that keeps the window, and through it that function, its document and everything
  // the page made, alive for good. The window's own PageBridge keeps them alive as long as the
  // window is.
  glib::Object<JSCWeakValue> page_bridge;
  glib::Object<JSCWeakValue> dispatch;
  glib::Object<JSCWeakValue> settle;
};

struct FrameRecord {
  WebKitFrame* frame = nullptr;  // weak: cleared by the frame's weak-ref notification
  WebKitWebPage* page = nullptr;
  // The bridges of the windows this frame has shown that are still alive: its current one, any
  // kept in the back/forward cache, and any that a script still holds.
  std::vector<std::weak_ptr<WindowBridge>> bridges;
};

struct Extension {
  std::vector<std::string> page_api_scripts;
  std::map<std::uint64_t, FrameRecord> frames;
  // Where the extension reads documents, out of the pages' reach.
  glib::Object<WebKitScriptWorld> reading_world;
};

// What a window's native send function is bound to; it owns the window's bridge.
struct SendBinding {
  Extension* extension;
  std::shared_ptr<WindowBridge> bridge;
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

glib::Object<JSCValue> strong(JSCWeakValue* weak) {
  return glib::adopt(weak != nullptr ? jsc_weak_value_get_value(weak) : nullptr);
}

void settle_call(const PendingCall& call, bool ok, const char* text) {
  glib::Object<JSCValue> result =
      glib::adopt(jsc_value_function_call(call.settle.get(), G_TYPE_DOUBLE, call.id, G_TYPE_BOOLEAN,
                                          ok ? TRUE : FALSE, G_TYPE_STRING, text, G_TYPE_NONE));
  clear_exception(jsc_value_get_context(call.settle.get()));
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  glib::Object<WebKitUserMessage> reply = glib::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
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

// The frame's isolated-world context: its current window, as the extension sees it.
glib::Object<JSCContext> reading_context(const Extension& extension, WebKitFrame* frame) {
  return glib::adopt(
      webkit_frame_get_js_context_for_script_world(frame, extension.reading_world.get()));
}

// The PageBridge of the window that `frame` shows now; none before the window has one. Read in
// the page's world, where it is a read-only, non-configurable property of the window.
glib::Object<JSCValue> shown_page_bridge(WebKitFrame* frame) {
  glib::Object<JSCContext> page = glib::adopt(webkit_frame_get_js_context(frame));
  if (!page) return {};
  glib::Object<JSCValue> bridge = glib::adopt(jsc_context_get_value(page.get(), "PageBridge"));
  clear_exception(page.get());
  if (!bridge || !jsc_value_is_object(bridge.get())) return {};
  return bridge;
}

// The URL by which the gate judges a call from `bridge`, whose window `reading` shows, handed over
// to the caller; null (a URL that the gate refuses) when there is none or when the document's
// origin is opaque: a sandboxed document calls nothing, whatever its address.
gchar* judged_url(JSCContext* reading, WindowBridge& bridge) {
  if (!bridge.opaque) {
    glib::Object<JSCValue> origin = glib::adopt(jsc_context_get_value(reading, "origin"));
    clear_exception(reading);
    glib::CharPtr text(
        origin && jsc_value_is_string(origin.get()) ? jsc_value_to_string(origin.get()) : nullptr);
    bridge.opaque = !text || g_strcmp0(text.get(), "null") == 0;
  }
  if (*bridge.opaque) return nullptr;
  glib::Object<JSCValue> document = glib::adopt(jsc_context_get_value(reading, "document"));
  clear_exception(reading);
  if (!document || !jsc_value_is_object(document.get())) return nullptr;
  glib::Object<JSCValue> url = glib::adopt(jsc_value_object_get_property(document.get(), "URL"));
  clear_exception(reading);
  if (!url || !jsc_value_is_string(url.get())) return nullptr;
  return jsc_value_to_string(url.get());
}

// The native half of PageBridge.callCommand: false when the calling document is no longer the one
// its frame shows (the page then rejects the call itself), true once the call is on its way.
gboolean native_send(const char* command, const char* arguments, double id, gpointer data) {
  auto* binding = static_cast<SendBinding*>(data);
  WindowBridge& bridge = *binding->bridge;
  auto found = binding->extension->frames.find(bridge.frame_id);
  if (found == binding->extension->frames.end() || found->second.frame == nullptr) return FALSE;
  FrameRecord& record = found->second;
  // Wrappers of one object in one world are one value, so the same PageBridge compares equal.
  glib::Object<JSCValue> own = strong(bridge.page_bridge.get());
  glib::Object<JSCValue> shown = shown_page_bridge(record.frame);
  if (!own || own.get() != shown.get()) return FALSE;
  glib::Object<JSCValue> settle = strong(bridge.settle.get());
  if (!settle) return FALSE;
  glib::Object<JSCContext> reading = reading_context(*binding->extension, record.frame);
  if (!reading) return FALSE;
  gchar* url = judged_url(reading.get(), bridge);
  // In the order of kCallFormat.
  GVariant* items[] = {
      g_variant_new_string(command != nullptr ? command : ""),
      g_variant_new_string(arguments != nullptr ? arguments : "{}"),
      g_variant_new_uint64(bridge.frame_id),
      url != nullptr ? g_variant_new_take_string(url) : g_variant_new_string(""),
  };
  GVariant* parameters = g_variant_new_tuple(items, G_N_ELEMENTS(items));
  WebKitUserMessage* message = webkit_user_message_new(kCallMessage, parameters);
  auto* pending = new PendingCall{std::move(settle), id};
  webkit_web_page_send_message_to_view(record.page, message, nullptr, on_reply, pending);
  return TRUE;
}

// The send function's destroy notification, which comes while the collector finalises the
// function: the bridge's script values are let go afterwards, outside of the collector.
void release_binding(gpointer data) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer binding) -> gboolean {
        delete static_cast<SendBinding*>(binding);
        return G_SOURCE_REMOVE;
      },
      data, nullptr);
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

// The bridge whose PageBridge is `page_bridge`, among the live bridges of `record`.
std::shared_ptr<WindowBridge> bridge_owning(const FrameRecord& record, JSCValue* page_bridge) {
  for (const auto& weak : record.bridges) {
    std::shared_ptr<WindowBridge> bridge = weak.lock();
    if (bridge && strong(bridge->page_bridge.get()).get() == page_bridge) return bridge;
  }
  return {};
}

// The bridge of the window that `record`'s frame shows now, if it has one.
std::shared_ptr<WindowBridge> shown_bridge(const FrameRecord& record) {
  if (record.frame == nullptr) return {};
  glib::Object<JSCValue> shown = shown_page_bridge(record.frame);
  return shown ? bridge_owning(record, shown.get()) : std::shared_ptr<WindowBridge>();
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
  record.frame = frame;
  record.page = page;
  std::erase_if(record.bridges,
                [](const std::weak_ptr<WindowBridge>& bridge) { return bridge.expired(); });

  // PageBridge is defined before any script of a new window runs, so a window that has one
  // already is not new: a frame's first document has taken over the window of the frame's initial
  // empty document, whose bridge now serves it.
  glib::Object<JSCValue> existing = glib::adopt(jsc_context_get_value(context.get(), "PageBridge"));
  clear_exception(context.get());
  if (existing && jsc_value_is_object(existing.get())) {
    if (std::shared_ptr<WindowBridge> bridge = bridge_owning(record, existing.get())) {
      bridge->opaque.reset();
    }
    return;
  }

  auto bridge = std::make_shared<WindowBridge>();
  bridge->frame_id = frame_id;
  auto* binding = new SendBinding{extension, bridge};
  glib::Object<JSCValue> send = glib::adopt(jsc_value_new_function(
      context.get(), nullptr, G_CALLBACK(native_send), binding, release_binding, G_TYPE_BOOLEAN, 3,
      G_TYPE_STRING, G_TYPE_STRING, G_TYPE_DOUBLE));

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
  const auto weak_part = [&parts](guint index) {
    glib::Object<JSCValue> part =
        glib::adopt(jsc_value_object_get_property_at_index(parts.get(), index));
    return glib::adopt(part ? jsc_weak_value_new(part.get()) : nullptr);
  };
  bridge->dispatch = weak_part(0);
  bridge->settle = weak_part(1);
  bridge->page_bridge = weak_part(3);
  record.bridges.push_back(bridge);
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
      glib::Object<JSCValue> ignored = glib::adopt(
          jsc_value_function_call(value.get(), JSC_TYPE_VALUE, internals.get(), G_TYPE_NONE));
    }
    clear_exception(context.get());
  }
  glib::Object<JSCValue> frozen =
      glib::adopt(jsc_context_evaluate(context.get(),
                                       "if (typeof window.PageApi === 'object' && window.PageApi) "
                                       "Object.freeze(window.PageApi);",
                                       -1));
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
    if (found == extension->frames.end()) continue;
    std::shared_ptr<WindowBridge> bridge = shown_bridge(found->second);
    glib::Object<JSCValue> dispatch = strong(bridge ? bridge->dispatch.get() : nullptr);
    if (!dispatch) continue;
    ids += "]";
    glib::Object<JSCValue> result =
        glib::adopt(jsc_value_function_call(dispatch.get(), G_TYPE_STRING, event, G_TYPE_STRING,
                                            payload, G_TYPE_STRING, ids.c_str(), G_TYPE_NONE));
    clear_exception(jsc_value_get_context(dispatch.get()));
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
