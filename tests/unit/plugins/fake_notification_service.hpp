// A private message bus and a stand-in desktop notification service on it, for the notification
// plugin's tests: real D-Bus between the plugin and a service whose answers the test controls.
#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_test_support.hpp"

namespace tessora::testing_support {

// A dbus-daemon of the test's own, so nothing depends on the machine's session.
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

inline GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

constexpr const char* kFakeServiceIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
  </interface>
</node>)";

// Owns "org.freedesktop.Notifications" on the bus and answers on its own thread. Notify answers
// ids from 42 upwards; CloseNotification closes like a desktop does (a NotificationClosed signal,
// reason 3). The test plays the user through dismiss() and invoke().
class FakeNotificationService {
 public:
  // hang: take Notify calls and never answer them, like a service that has stopped responding.
  // first_id: where its ids start, as a service that restarts counts afresh.
  explicit FakeNotificationService(const std::string& address, bool hang = false,
                                   std::uint32_t first_id = 42)
      : hang_(hang), next_id_(first_id) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    g_main_context_push_thread_default(context_);
    connection_ = connect_to_bus(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFakeServiceIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeNotificationService::on_call, nullptr, nullptr, {}};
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
    // Asked from inside the loop: a quit made before the thread has entered g_main_loop_run is
    // forgotten when it does, and the join then waits for ever (a short test on a busy machine).
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    thread_.join();
    for (GDBusMethodInvocation* held : held_) {
      g_dbus_method_invocation_return_dbus_error(held, "org.freedesktop.DBus.Error.Failed", "gone");
    }
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // "app|title|body|action,label,..." of the last Notify.
  std::string shown() {
    std::lock_guard lock(mutex_);
    return shown_.empty() ? std::string() : shown_.back();
  }
  std::vector<std::string> every_shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::uint32_t> closed_by_request() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // The user dismisses a notification, or picks one of its actions.
  void dismiss(std::uint32_t id) { emit("NotificationClosed", g_variant_new("(uu)", id, 2u)); }
  void invoke(std::uint32_t id, const char* action) {
    emit("ActionInvoked", g_variant_new("(us)", id, action));
  }

 private:
  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, parameters, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* service = static_cast<FakeNotificationService*>(self);
    if (g_strcmp0(method, "CloseNotification") == 0) {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(service->mutex_);
        service->closed_.push_back(id);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      service->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
      return;
    }
    if (service->hang_) {
      service->held_.push_back(invocation);
      return;
    }
    const gchar *app = nullptr, *summary = nullptr, *body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::string record = std::string(app) + "|" + summary + "|" + body;
    GVariant* actions = g_variant_get_child_value(parameters, 5);
    for (gsize i = 0; i < g_variant_n_children(actions); ++i) {
      const gchar* text = nullptr;
      g_variant_get_child(actions, i, "&s", &text);
      record += (i == 0 ? "|" : ",") + std::string(text);
    }
    g_variant_unref(actions);
    guint32 id = 0;
    {
      std::lock_guard lock(service->mutex_);
      service->shown_.push_back(record);
      id = service->next_id_++;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  bool hang_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> shown_;
  std::vector<std::uint32_t> closed_;
  std::vector<GDBusMethodInvocation*> held_;
  std::uint32_t next_id_;
};

// Publications of events, recorded from whatever thread makes them.
class EventRecordingApp : public RecordingApp {
 public:
  Result<void> publish_event_to_all(std::string_view event,
                                    const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({{"event", std::string(event)}, {"payload", payload}});
    arrived_.notify_all();
    return {};
  }
  // The events so far, once there are at least `count` (or after a minute, to fail rather than
  // hang a broken run).
  std::vector<nlohmann::json> events_once(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<nlohmann::json> events_;
};

}  // namespace tessora::testing_support
