#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/plugin_factories.hpp"
#include "plugin_test_support.hpp"

namespace tessora {
namespace {

using testing_support::call;
using testing_support::make_app;

// A private message bus for the test, so nothing depends on the machine's session.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buffer[512];
    std::size_t used = 0;
    while (used < sizeof buffer - 1) {
      const ssize_t n = read(out[0], buffer + used, 1);
      if (n <= 0 || buffer[used] == '\n') break;
      used += static_cast<std::size_t>(n);
    }
    close(out[0]);
    address_.assign(buffer, used);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// A stand-in notification service on the private bus that records what it was asked to show.
class FakeNotificationService {
 public:
  explicit FakeNotificationService(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationService::on_call, nullptr,
                                                nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  FakeNotificationService(const FakeNotificationService&) = delete;
  FakeNotificationService& operator=(const FakeNotificationService&) = delete;
  ~FakeNotificationService() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::string shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    const gchar *app = nullptr, *summary = nullptr, *body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    auto* service = static_cast<FakeNotificationService*>(self);
    {
      std::lock_guard lock(service->mutex_);
      service->shown_ = std::string(app) + "|" + summary + "|" + body;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::string shown_;
};

TEST(NotificationPlugin, SaysClearlyWhenNoServiceRuns) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  EXPECT_EQ(call(*plugin, app, "is_permission_granted", nullptr).value(), "false");
  EXPECT_EQ(call(*plugin, app, "notify", {{"title", "Booking"}}).error(),
            "no desktop notification service is running");

  auto unreachable = create_notification_plugin_on("unix:path=/nonexistent/bus");
  ASSERT_TRUE(unreachable->initialize(ShellApp(app), nullptr).ok());
  EXPECT_EQ(call(*unreachable, app, "notify", {{"title", "Booking"}}).error(),
            "no desktop notification service is running");
}

TEST(NotificationPlugin, ShowsThroughTheSessionService) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeNotificationService service(bus.address());
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  EXPECT_EQ(call(*plugin, app, "request_permission", nullptr).value(), "\"granted\"");
  EXPECT_EQ(call(*plugin, app, "notify", {{"title", "Booking"}, {"body", "10:30 Anna"}}).value(),
            "42");
  EXPECT_EQ(service.shown(), "Tessora|Booking|10:30 Anna");
  EXPECT_EQ(call(*plugin, app, "notify", nlohmann::json::object()).error(),
            "notification/notify needs a \"title\"");
  EXPECT_EQ(call(*plugin, app, "create_channel", nullptr).error(),
            "notification/create_channel is not supported on this platform");
}

}  // namespace
}  // namespace tessora
