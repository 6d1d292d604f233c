#include "plugins/glib_handles.hpp"
#include "plugins/plugin_factories.hpp"
#include "plugins/plugin_reply.hpp"

namespace tessora {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kNoService = "no desktop notification service is running";

// Desktop notifications through the session's notification service on D-Bus.
class NotificationPlugin final : public ShellPlugin {
 public:
  explicit NotificationPlugin(std::string bus_address) : bus_address_(std::move(bus_address)) {}

  std::string_view name() const override { return "notification"; }
  Result<void> initialize(const ShellApp& app, const nlohmann::json&) override {
    app_name_ = app->product_name();
    return {};
  }

  void handle_command(std::string_view command, CommandCall call) override {
    if (command == "is_permission_granted") return reply_json(call, service_running());
    if (command == "request_permission" || command == "permission_state" ||
        command == "check_permissions") {
      return reply_json(call, service_running() ? "granted" : "denied");
    }
    if (command == "notify" || command == "show") return notify(call);
    reply_error(call, unsupported_command_text("notification", command));
  }

 private:
  GObjectPtr<GDBusConnection> connect(GErrorPtr& error) const {
    GError* raw = nullptr;
    GDBusConnection* connection =
        bus_address_.empty()
            ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
            : g_dbus_connection_new_for_address_sync(
                  bus_address_.c_str(),
                  static_cast<GDBusConnectionFlags>(
                      G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &raw);
    error.reset(raw);
    return GObjectPtr<GDBusConnection>(connection);
  }

  bool service_running() const {
    GErrorPtr error;
    auto connection = connect(error);
    if (!connection) return false;
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw));
    GErrorPtr call_error(raw);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
  }

  void notify(const CommandCall& call) const {
    const std::string* title = text_argument(call, "title");
    const std::string* body = text_argument(call, "body");
    if (title == nullptr) return reply_error(call, "notification/notify needs a \"title\"");
    if (!service_running()) return reply_error(call, kNoService);
    GErrorPtr error;
    auto connection = connect(error);
    if (!connection) return reply_error(call, kNoService);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", title->c_str(),
                      body ? body->c_str() : "", &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
    GErrorPtr call_error(raw);
    if (!reply) return reply_error(call, "the notification was not shown: " + error_text(call_error));
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    reply_json(call, id);
  }

  std::string bus_address_;
  std::string app_name_;
};

}  // namespace

std::unique_ptr<ShellPlugin> create_notification_plugin() {
  return std::make_unique<NotificationPlugin>(std::string());
}

std::unique_ptr<ShellPlugin> create_notification_plugin_on(std::string bus_address) {
  return std::make_unique<NotificationPlugin>(std::move(bus_address));
}

}  // namespace tessora
