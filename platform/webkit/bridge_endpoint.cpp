#include "webkit/bridge_endpoint.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "base/answer_text.hpp"
#include "base/no_unwind.hpp"
#include "webkit/bridge_protocol.hpp"
#include "webkit/call_argument_text.hpp"
#include "webkit/main_thread.hpp"

namespace tessora {

namespace {

// A reference released on the main thread, whichever thread drops the last copy.
template <class T>
std::shared_ptr<T> main_thread_ref(T* object) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [](T* o) { post_to_main([o] { g_object_unref(o); }); });
}

// A GVariant text must be valid UTF-8: an error text that carries a file name from the system may
// not be, and goes out with its bad bytes replaced.
GVariant* variant_text(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE) {
    return g_variant_new_string(text.c_str());
  }
  glib::CharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return g_variant_new_string(valid.get());
}

void send_reply(WebKitUserMessage* message, const CommandResult& result) {
  const bool ok = result.ok();
  const std::string& text = ok ? result.value() : result.error();
  GVariant* items[] = {g_variant_new_boolean(ok ? TRUE : FALSE), variant_text(text)};
  webkit_user_message_send_reply(
      message, webkit_user_message_new(bridge::kCallMessage, g_variant_new_tuple(items, 2)));
}

// The members of a call, read one by one (cheaper than a format string). Each text stays valid
// while this holds the member that owns it.
class CallMembers {
 public:
  explicit CallMembers(GVariant* parameters) {
    for (gsize i = 0; i < members_.size(); ++i)
      members_[i].reset(g_variant_get_child_value(parameters, i));
  }
  const char* text(gsize index) const {
    return g_variant_get_string(members_[index].get(), nullptr);
  }
  guint64 number(gsize index) const { return g_variant_get_uint64(members_[index].get()); }

 private:
  std::array<glib::VariantPtr, bridge::kCallMembers> members_;
};

}  // namespace

BridgeEndpoint::BridgeEndpoint(WebKitWebView* view, std::string label, const CommandGate& gate,
                               RouteCall route)
    : view_(glib::ref(view)), label_(std::move(label)), gate_(gate), route_(std::move(route)) {
  g_signal_connect(
      view, "user-message-received",
      G_CALLBACK(+[](WebKitWebView* v, WebKitUserMessage* message, gpointer self) -> gboolean {
        // The failure boundary of every call: nothing a command throws unwinds into
        // WebKit; a call whose reply was made answers through it all the same.
        return answer_without_unwinding("bridge", TRUE,
                                        [&] { return on_user_message(v, message, self); });
      }),
      this);
}

BridgeEndpoint::~BridgeEndpoint() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

gboolean BridgeEndpoint::on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message,
                                         gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kCallMessage) != 0) return FALSE;
  static_cast<BridgeEndpoint*>(self)->handle_call(message);
  return TRUE;
}

void BridgeEndpoint::handle_call(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kCallFormat))) {
    send_reply(message, Err{std::string("malformed command call")});
    return;
  }
  const CallMembers call(parameters);
  const char* key = call.text(bridge::kCallKey);
  const char* arguments_text = call.text(bridge::kCallArguments);
  const guint64 frame_id = call.number(bridge::kCallFrameId);
  const char* page_url = call.text(bridge::kCallDocumentUrl);

  // Refusals and malformed calls are answered here and now: this is the main thread.
  Result<void> admitted =
      gate_ ? gate_(key, label_, label_, page_url)
            : Result<void>(Err{"Command " + std::string(key) + " not allowed by ACL"});
  if (!admitted) {
    send_reply(message, Err{admitted.error()});
    return;
  }
  // Bounded before parsing: nothing downstream meets arguments larger or deeper than the bridge
  // lets through.
  auto arguments = parse_call_arguments(arguments_text);
  if (!arguments) {
    send_reply(message, Err{arguments.error()});
    return;
  }
  // A reply may come from a task on another thread; the message goes back to the main thread
  // for it, and is released there. A reply given on the main thread goes out at once.
  auto held = main_thread_ref(message);
  CommandReply reply(on_main_thread<CommandResult>(
      [held](CommandResult result) { send_reply(held.get(), result); }));
  route_(key, std::move(arguments).value(), frame_id, std::move(reply));
}

std::uint64_t BridgeEndpoint::add_listener(std::string event, std::uint64_t frame_id) {
  const std::uint64_t id = next_listener_id_++;
  listeners_.emplace(id, Listener{std::move(event), frame_id});
  return id;
}

bool BridgeEndpoint::remove_listener(std::uint64_t id) {
  return listeners_.erase(id) > 0;
}

void BridgeEndpoint::deliver_event(const std::string& event, const nlohmann::json& payload) {
  GVariantBuilder targets;
  g_variant_builder_init(&targets, G_VARIANT_TYPE(bridge::kEventTargetsFormat));
  bool any = false;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    g_variant_builder_add(&targets, bridge::kEventTargetFormat, static_cast<guint64>(id),
                          static_cast<guint64>(listener.frame_id));
    any = true;
  }
  if (!any) {
    g_variant_builder_clear(&targets);
    return;
  }
  const std::string payload_text = answer_text(payload);
  GVariant* items[] = {variant_text(event), variant_text(payload_text),
                       g_variant_builder_end(&targets)};
  webkit_web_view_send_message_to_page(
      view_.get(), webkit_user_message_new(bridge::kEventMessage, g_variant_new_tuple(items, 3)),
      nullptr, nullptr, nullptr);
}

}  // namespace tessora
