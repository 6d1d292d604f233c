/*
 * Shows desktop notifications through the notification service on the session bus and tells pages
 * when one is clicked or closed. Each command runs as a task on the plugin's GLibWorker and is
 * waited for, so the connection, the active list, the action types and the listeners are only
 * touched on that one thread, where the service's signals are delivered too. The connection is
 * made lazily by connection() and made again after it closes, and disconnect() clears the active
 * list along with it. show() records every notification with the unique bus name that showed it,
 * and signals count only when they come from that same name.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/gobject_handle.hpp"
#include "base/no_unwind.hpp"
#include "plugins/glib_worker.hpp"
#include "plugins/notification_arguments.hpp"
#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"

namespace tessora {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kNoService = "no desktop notification service is running";
constexpr const char* kActionEvent = "notification://action";
constexpr const char* kClosedEvent = "notification://closed";
// Bounds each synchronous bus call; one command may make several, such as an owner lookup followed
// by one call for each notification.
constexpr int kCallTimeoutMs = 5000;

// Codes other than 1, 2 and 3 give "unknown" rather than an error, so a signal with an unexpected
// reason is still published.
const char* closed_reason(guint32 code) {
  switch (code) {
    case 1:
      return "expired";
    case 2:
      return "dismissed";
    case 3:
      return "closed";
    default:
      return "unknown";
  }
}

// A notification this run showed and has not seen closed.
struct ShownNotification {
  std::uint32_t id;
  // The bus name of the service that showed it: ids are the service's own, and only that
  // service may report what happened to it.
  std::string service_owner;
  NotificationRequest request;
};

// A page's wish to hear of "action" or "closed"; events are published while one exists.
struct Listener {
  std::string kind;
  // The app handle taken from the registering call; publishing goes through it.
  ShellApp app;
};

// Desktop notifications through the session's notification service on D-Bus. Everything runs on
// the plugin's own GLib thread: commands wait for it, and the service's signals arrive on it.
class NotificationPlugin final : public ShellPlugin {
 public:
  explicit NotificationPlugin(std::string bus_address) : bus_address_(std::move(bus_address)) {}
  NotificationPlugin(const NotificationPlugin&) = delete;
  NotificationPlugin& operator=(const NotificationPlugin&) = delete;
  // Runs on the worker thread as its last task, so unsubscribing and closing the bus cannot race a
  // signal callback, and once stop returns no callback can reach this object.
  ~NotificationPlugin() override {
    worker_.stop([this] {
      disconnect();
      listeners_.clear();
    });
  }

  std::string_view name() const override { return "notification"; }
  Result<void> initialize(const ShellApp& app, const nlohmann::json&) override {
    // Sent as the application name of every Notify call.
    app_name_ = app->product_name();
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    // run blocks until serve has finished, which is what keeps the captured reference to `call`
    // valid; anything serve throws is rethrown here, on the calling thread.
    worker_.run([this, command = std::string(command), &call] { serve(command, call); });
  }

 private:
  void serve(const std::string& command, const CommandCall& call) {
    // Permission is judged only by whether some service owns the name right now, so "granted" can
    // turn into "denied" once the service goes away.
    if (command == "is_permission_granted") return reply_json(call, service_owner().has_value());
    if (command == "request_permission" || command == "permission_state" ||
        command == "check_permissions") {
      return reply_json(call, service_owner() ? "granted" : "denied");
    }
    if (command == "notify" || command == "show") return show_one(call);
    if (command == "batch") return show_batch(call);
    if (command == "get_active") return reply_json(call, active_list());
    // The desktop service shows at once and cannot hold a notification for later, so nothing
    // is ever waiting to be shown.
    if (command == "get_pending") return reply_json(call, nlohmann::json::array());
    if (command == "cancel") return close_listed(call, true);
    if (command == "remove_active") return close_listed(call, false);
    if (command == "register_action_types") return register_action_types(call);
    if (command == "register_listener") return register_listener(call);
    if (command == "remove_listener") return remove_listener(call);
    reply_error(call, unsupported_command_text("notification", command));
  }

  // Treats a null member like a missing one, so { "ids": null } behaves as if no ids were given.
  static const nlohmann::json* member(const CommandCall& call, const char* name) {
    const auto& args = call.arguments();
    if (!args.is_object()) return nullptr;
    auto it = args.find(name);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  }

  void show_one(const CommandCall& call) {
    auto request = read_notification(call.arguments(), action_types_);
    // The reader's fragment is prefixed with the call's command name.
    if (!request) return reply_error(call, call.command_name() + " " + request.error());
    auto shown = show(request.value());
    if (!shown) return reply_error(call, shown.error());
    reply_json(call, shown.value());
  }

  void show_batch(const CommandCall& call) {
    const nlohmann::json* list = member(call, "notifications");
    if (list == nullptr || !list->is_array()) {
      return reply_error(call,
                         "notification/batch needs \"notifications\", an array of notifications");
    }
    // Every entry is checked before the first is shown, so bad input shows nothing.
    std::vector<NotificationRequest> requests;
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto request = read_notification((*list)[i], action_types_);
      if (!request) {
        return reply_error(
            call, "notification/batch: notification " + std::to_string(i) + " " + request.error());
      }
      requests.push_back(std::move(request.value()));
    }
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& request : requests) {
      auto shown = show(request);
      // A failure here stops the batch: notifications already shown stay shown and stay in the
      // active list, but the page gets only the error, not their ids.
      if (!shown) return reply_error(call, shown.error());
      ids.push_back(shown.value());
    }
    reply_json(call, ids);
  }

  Result<std::uint32_t, std::string> show(const NotificationRequest& request) {
    std::optional<std::string> owner = service_owner();
    if (!owner) return Err{std::string(kNoService)};
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!request.action_type_id.empty()) {
      // at() cannot miss, because read_notification accepts only registered ids and registered
      // types are only ever added or replaced. Each action goes out as two strings, id then label,
      // in one flat array.
      for (const auto& action : action_types_.at(request.action_type_id)) {
        g_variant_builder_add(&actions, "s", action.id.c_str());
        g_variant_builder_add(&actions, "s", action.title.c_str());
      }
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Sent to the owner found above, so the id surely is that service's.
    GError* raw = nullptr;
    glib::VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), owner->c_str(), kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", request.title.c_str(),
                      request.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    glib::ErrorPtr error(raw);
    if (!reply) return Err{"the notification was not shown: " + glib::error_text(error)};
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // Recorded only after the service has accepted it, and tagged with the owner so that later
    // signals and close commands can be matched to it.
    active_.push_back({id, *owner, request});
    return id;
  }

  nlohmann::json active_list() {
    // Notifications of a service that has since gone are gone with it.
    std::optional<std::string> owner = service_owner();
    // When no service runs, owner is empty and every entry is dropped.
    std::erase_if(active_, [&](const ShownNotification& n) { return n.service_owner != owner; });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : active_) list.push_back(describe_notification(n.id, n.request));
    return list;
  }

  // cancel needs the ids; remove_active without ids closes every active notification. Ids that
  // are not active (already closed, or never shown) are passed over: what the page wants holds.
  void close_listed(const CommandCall& call, bool ids_required) {
    const nlohmann::json* given = member(call, "ids");
    std::optional<std::vector<std::uint32_t>> ids;
    // For remove_active without "ids", ids stays empty and listed() accepts every id; cancel
    // without ids reads a null JSON, which fails because it is not an array.
    if (given != nullptr || ids_required) {
      auto read = read_notification_ids(given != nullptr ? *given : nlohmann::json());
      if (!read) return reply_error(call, call.command_name() + " " + read.error());
      ids = std::move(read.value());
    }
    auto listed = [&](std::uint32_t id) {
      return !ids || std::find(ids->begin(), ids->end(), id) != ids->end();
    };
    std::optional<std::string> owner = service_owner();
    for (auto it = active_.begin(); it != active_.end();) {
      if (!listed(it->id)) {
        ++it;
        continue;
      }
      // An entry whose service has gone, or any entry while no service runs, is dropped without a
      // bus call. Equality with a stored name also proves that owner holds a value before it is
      // dereferenced.
      if (it->service_owner == owner) {
        GError* raw = nullptr;
        glib::VariantPtr reply(
            g_dbus_connection_call_sync(connection_.get(), owner->c_str(), kPath, kService,
                                        "CloseNotification", g_variant_new("(u)", it->id), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
        glib::ErrorPtr error(raw);
        // Still shown: it stays in the active list, and the page hears why.
        if (!reply) {
          // Entries handled earlier in this loop stay removed.
          return reply_error(call, "notification " + std::to_string(it->id) +
                                       " was not closed: " + glib::error_text(error));
        }
      }
      // The page closed it itself, so no "closed" event follows for it.
      it = active_.erase(it);
    }
    reply_json(call, nullptr);
  }

  void register_action_types(const CommandCall& call) {
    const nlohmann::json* given = member(call, "types");
    auto types = read_action_types(given != nullptr ? *given : nlohmann::json());
    if (!types) return reply_error(call, "notification/register_action_types " + types.error());
    // New types merge into those registered before: a new id is added, an existing id has its
    // buttons replaced, and nothing is removed.
    for (auto& [id, actions] : types.value()) action_types_[id] = std::move(actions);
    reply_json(call, nullptr);
  }

  void register_listener(const CommandCall& call) {
    const std::string* kind = text_argument(call, "event");
    if (kind == nullptr || (*kind != "action" && *kind != "closed")) {
      return reply_error(
          call, "notification/register_listener needs \"event\": \"action\" or \"closed\"");
    }
    // Ids start at 1 and are never reused within a run.
    std::uint64_t id = next_listener_id_++;
    listeners_.emplace(id, Listener{*kind, call.take_app_argument()});
    reply_json(call, id);
  }

  void remove_listener(const CommandCall& call) {
    const nlohmann::json* given = member(call, "id");
    // Unlike notification ids, listener ids may use the whole 64-bit range.
    auto id = given != nullptr
                  ? read_whole_number(*given, std::numeric_limits<std::uint64_t>::max())
                  : std::nullopt;
    if (!id) return reply_error(call, "notification/remove_listener needs the listener's \"id\"");
    if (listeners_.erase(*id) == 0) {
      return reply_error(
          call, "notification/remove_listener: no listener has the id " + std::to_string(*id));
    }
    reply_json(call, nullptr);
  }

  // Only whether a listener of this kind exists matters: the first match publishes once through
  // its app and the loop stops, so two listeners of one kind still give one event.
  void publish(const std::string& kind, const char* event, const nlohmann::json& payload) {
    for (const auto& [id, listener] : listeners_) {
      if (listener.kind != kind) continue;
      (void)listener.app->publish_event_to_all(event, payload);
      return;  // one publication reaches every page
    }
  }

  // The unique bus name that owns the notification service now, or nothing.
  std::optional<std::string> service_owner() {
    // This call also makes or remakes the connection and its signal subscriptions when needed, so
    // an owner lookup is how every command reconnects.
    GDBusConnection* bus = connection();
    if (bus == nullptr) return std::nullopt;
    GError* raw = nullptr;
    glib::VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    glib::ErrorPtr error(raw);
    // Any failed lookup, including an answer that nobody owns the name, reads as no service.
    if (!reply) return std::nullopt;
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return std::string(owner);
  }

  // A private connection of the plugin's own: a bus that goes away must not end the program,
  // and the next command connects again.
  GDBusConnection* connection() {
    // A connection the bus has closed is dropped and replaced, and the active list goes with it
    // through disconnect().
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
    disconnect();
    std::string address = bus_address_;
    GError* raw = nullptr;
    // With no address given, the session bus address is looked up; if that fails, null comes back
    // and commands see no service.
    if (address.empty()) {
      gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
      glib::ErrorPtr error(raw);
      if (found == nullptr) return nullptr;
      address = found;
      g_free(found);
      raw = nullptr;
    }
    GDBusConnection* made = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    glib::ErrorPtr error(raw);
    if (made == nullptr) return nullptr;
    connection_.reset(made);
    // Subscribing from a worker task makes the callbacks dispatch on the worker's thread-default
    // context.
    closed_subscription_ = subscribe("NotificationClosed", &NotificationPlugin::on_closed);
    action_subscription_ = subscribe("ActionInvoked", &NotificationPlugin::on_action);
    return made;
  }

  guint subscribe(const char* signal, GDBusSignalCallback callback) {
    // Deliveries are limited to the service's name, and find_shown then checks for the exact
    // unique name that showed each notification. The raw `this` stays valid because the
    // subscriptions are removed in disconnect(), which the destructor runs.
    return g_dbus_connection_signal_subscribe(connection_.get(), kService, kService, signal, kPath,
                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback, this,
                                              nullptr);
  }

  void disconnect() {
    if (!connection_) return;
    g_dbus_connection_signal_unsubscribe(connection_.get(), closed_subscription_);
    g_dbus_connection_signal_unsubscribe(connection_.get(), action_subscription_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
    // Without the bus, this run can no longer know what is shown.
    active_.clear();
  }

  // The shown notification with this id, when `sender` is the service that showed it.
  std::vector<ShownNotification>::iterator find_shown(std::uint32_t id, const gchar* sender) {
    return std::find_if(active_.begin(), active_.end(), [&](const ShownNotification& n) {
      // A null sender never matches.
      return n.id == id && sender != nullptr && n.service_owner == sender;
    });
  }

  static void on_closed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer self) {
    // Any exception is stopped here rather than unwinding into the GLib dispatch code.
    run_without_unwinding("notification", [&] { closed_signal(sender, parameters, self); });
  }

  static void closed_signal(const gchar* sender, GVariant* parameters, gpointer self) {
    // Signals whose arguments have other types are ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    auto* plugin = static_cast<NotificationPlugin*>(self);
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto shown = plugin->find_shown(id, sender);
    if (shown == plugin->active_.end()) return;
    nlohmann::json payload = {{"id", id},
                              {"reason", closed_reason(reason)},
                              {"notification", describe_notification(id, shown->request)}};
    // Described before erasing, because the payload needs the request; it is erased even when no
    // listener exists, so the active list follows the desktop.
    plugin->active_.erase(shown);
    plugin->publish("closed", kClosedEvent, payload);
  }

  static void on_action(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer self) {
    run_without_unwinding("notification", [&] { action_signal(sender, parameters, self); });
  }

  static void action_signal(const gchar* sender, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    auto* plugin = static_cast<NotificationPlugin*>(self);
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto shown = plugin->find_shown(id, sender);
    // An action leaves the notification active; only a closed signal or a close command removes
    // it.
    if (shown == plugin->active_.end()) return;
    plugin->publish("action", kActionEvent,
                    {{"id", id},
                     {"actionId", action},
                     {"notification", describe_notification(id, shown->request)}});
  }

  std::string bus_address_;
  std::string app_name_;
  glib::Object<GDBusConnection> connection_;
  guint closed_subscription_ = 0;
  guint action_subscription_ = 0;
  std::vector<ShownNotification> active_;
  ActionTypes action_types_;
  // Keyed by listener id; publish picks the first match in id order.
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
  GLibWorker worker_;
};

}  // namespace

// An empty address means the session bus is looked up when the plugin first connects.
std::unique_ptr<ShellPlugin> create_notification_plugin() {
  return std::make_unique<NotificationPlugin>(std::string());
}

std::unique_ptr<ShellPlugin> create_notification_plugin_on(std::string bus_address) {
  return std::make_unique<NotificationPlugin>(std::move(bus_address));
}

}  // namespace tessora
