/*
 * Tests the notification plugin over real D-Bus. Each test starts a private dbus-daemon, often a
 * fake notification service on it, and a plugin bound to that bus address. It then drives the
 * plugin's commands through call(), whose answer is JSON text or an error text. The cases cover a
 * missing or unreachable service, showing, argument checks, the active list and listener events,
 * signals from strangers, a restarted service, and one that has gone or hangs.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_notification_service.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_factories.hpp"

namespace tessora {
namespace {

using nlohmann::json;
using testing_support::call;
using testing_support::EventRecordingApp;
using testing_support::FakeNotificationService;
using testing_support::make_app;
using testing_support::PrivateBus;

TEST(NotificationPlugin, SaysClearlyWhenNoServiceRuns) {
  PrivateBus bus;
  // An empty address means the dbus-daemon could not be started, and the rest would test nothing.
  ASSERT_FALSE(bus.address().empty());
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  // With no service, permission reads as "false" and the active list as empty. Commands that must
  // reach the desktop fail with one plain text.
  EXPECT_EQ(call(*plugin, app, "is_permission_granted", nullptr).value(), "false");
  EXPECT_EQ(call(*plugin, app, "notify", {{"title", "Booking"}}).error(),
            "no desktop notification service is running");
  EXPECT_EQ(
      call(*plugin, app, "batch", {{"notifications", json::array({{{"title", "A"}}})}}).error(),
      "no desktop notification service is running");
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");

  // An address where no bus listens still initializes; the failure shows only when a command needs
  // the bus.
  auto unreachable = create_notification_plugin_on("unix:path=/nonexistent/bus");
  ASSERT_TRUE(unreachable->initialize(ShellApp(app), nullptr).ok());
  EXPECT_EQ(call(*unreachable, app, "notify", {{"title", "Booking"}}).error(),
            "no desktop notification service is running");
  EXPECT_EQ(call(*unreachable, app, "get_active", nullptr).value(), "[]");
}

TEST(NotificationPlugin, ShowsThroughTheSessionService) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  // The service owns its name before the plugin starts, and its first id is 42.
  FakeNotificationService service(bus.address());
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  EXPECT_EQ(call(*plugin, app, "request_permission", nullptr).value(), "\"granted\"");
  // The answer is the id the service gave. The service records "app|title|body", and the
  // application name sent is "Tessora".
  EXPECT_EQ(call(*plugin, app, "notify", {{"title", "Booking"}, {"body", "10:30 Anna"}}).value(),
            "42");
  EXPECT_EQ(service.shown(), "Tessora|Booking|10:30 Anna");
  EXPECT_EQ(call(*plugin, app, "notify", json::object()).error(),
            "notification/notify needs a \"title\"");
  // Channel commands are refused on this platform even without arguments.
  EXPECT_EQ(call(*plugin, app, "create_channel", nullptr).error(),
            "notification/create_channel is not supported on this platform");
}

// Bad arguments are refused with a text that names the command and what it needs, and reach
// nothing on the desktop.
TEST(NotificationPlugin, RefusesBadArgumentsClearly) {
  PrivateBus bus;
  FakeNotificationService service(bus.address());
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());

  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // A wrong type counts as missing (a title of 5), and negative or text ids are refused. Batch and
  // type positions are counted from 0, so the second notification is number 1.
  const Case cases[] = {
      {"notify", json::array(), "notification/notify needs a \"title\""},
      {"notify", {{"title", 5}}, "notification/notify needs a \"title\""},
      {"show", {{"title", "A"}, {"body", 3}}, "notification/show needs \"body\" to be a text"},
      {"notify",
       {{"title", "A"}, {"actionTypeId", true}},
       "notification/notify needs \"actionTypeId\" to be a text"},
      {"notify",
       {{"title", "A"}, {"actionTypeId", "booking"}},
       "notification/notify names the action type \"booking\", which is not registered"},
      {"batch", json::object(),
       "notification/batch needs \"notifications\", an array of notifications"},
      {"batch",
       {{"notifications", {{{"title", "A"}}, {{"body", "no title"}}}}},
       "notification/batch: notification 1 needs a \"title\""},
      {"cancel", json::object(),
       "notification/cancel needs \"ids\" to be an array of notification ids"},
      {"cancel",
       {{"ids", {1, -1}}},
       "notification/cancel needs \"ids\" to be an array of notification ids"},
      {"cancel",
       {{"ids", 7}},
       "notification/cancel needs \"ids\" to be an array of notification ids"},
      {"remove_active",
       {{"ids", {"7"}}},
       "notification/remove_active needs \"ids\" to be an array of notification ids"},
      {"register_action_types", json::object(),
       "notification/register_action_types needs \"types\", an array of { id, actions: [{ id, "
       "title }] }"},
      {"register_action_types",
       {{"types", {{{"actions", json::array()}}}}},
       "notification/register_action_types needs an \"id\" text for type 0"},
      {"register_action_types",
       {{"types", {{{"id", "booking"}}}}},
       "notification/register_action_types needs \"actions\", an array of { id, title }, for type "
       "0"},
      {"register_action_types",
       {{"types",
         {{{"id", "a"}, {"actions", json::array()}},
          {{"id", "b"}, {"actions", {{{"id", "ok"}}}}}}}},
       "notification/register_action_types needs every action of type 1 to have an \"id\" and a "
       "\"title\" text"},
      {"register_listener",
       {{"event", "shown"}},
       "notification/register_listener needs \"event\": \"action\" or \"closed\""},
      {"remove_listener", json::object(),
       "notification/remove_listener needs the listener's \"id\""},
      {"remove_listener", {{"id", 99}}, "notification/remove_listener: no listener has the id 99"},
      {"create_channel",
       {{"id", "bookings"}},
       "notification/create_channel is not supported on this platform"},
      {"list_channels", nullptr, "notification/list_channels is not supported on this platform"},
      {"delete_channel",
       {{"id", "bookings"}},
       "notification/delete_channel is not supported on this platform"},
  };
  for (const Case& c : cases) {
    auto answer = call(*plugin, app, c.command, c.args);
    // ASSERT ends the test at the first case that is accepted.
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.args.dump();
  }
  // None of the refused calls reached the service's Notify.
  EXPECT_TRUE(service.every_shown().empty());
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");
  // A refused registration leaves no action type behind.
  EXPECT_FALSE(call(*plugin, app, "notify", {{"title", "A"}, {"actionTypeId", "a"}}).ok());
}

// What a page shows stays listed until the user, the desktop or the page closes it; the user's
// doings reach the listeners as events, the page's own closes do not.
TEST(NotificationPlugin, KeepsTheActiveListAndTellsListenersWhatTheUserDid) {
  PrivateBus bus;
  FakeNotificationService service(bus.address());
  // EventRecordingApp records published events, so the test can wait for events published from
  // other threads.
  auto app = std::make_shared<EventRecordingApp>();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());

  ASSERT_TRUE(call(*plugin, app, "register_action_types",
                   {{"types",
                     {{{"id", "booking"},
                       {"actions",
                        {{{"id", "confirm"}, {"title", "Confirm"}},
                         {{"id", "later"}, {"title", "Later"}}}}}}}})
                  .ok());
  // The fake's ids count on from 42, one per Notify, so the two in the batch get 42 and 43, in
  // order.
  EXPECT_EQ(call(*plugin, app, "batch",
                 {{"notifications", {{{"title", "Anna"}, {"body", "10:30"}}, {{"title", "Ben"}}}}})
                .value(),
            "[42,43]");
  // show takes the same arguments as notify. The type's actions go to the service as flat id,label
  // pairs, and a missing body goes as an empty text.
  EXPECT_EQ(call(*plugin, app, "show", {{"title", "Cleo"}, {"actionTypeId", "booking"}}).value(),
            "44");
  EXPECT_EQ(service.every_shown(),
            (std::vector<std::string>{"Tessora|Anna|10:30", "Tessora|Ben|",
                                      "Tessora|Cleo||confirm,Confirm,later,Later"}));
  // Each entry keeps the id, the title and the body (empty when not given), and keeps actionTypeId
  // only when one was named.
  EXPECT_EQ(json::parse(call(*plugin, app, "get_active", nullptr).value()),
            json::parse(R"([{"id":42,"title":"Anna","body":"10:30"},
                            {"id":43,"title":"Ben","body":""},
                            {"id":44,"title":"Cleo","body":"","actionTypeId":"booking"}])"));
  EXPECT_EQ(call(*plugin, app, "get_pending", nullptr).value(), "[]");

  const auto closed_listener = call(*plugin, app, "register_listener", {{"event", "closed"}});
  const auto action_listener = call(*plugin, app, "register_listener", {{"event", "action"}});
  ASSERT_TRUE(closed_listener.ok() && action_listener.ok());
  // Each listener gets its own id, which remove_listener needs later.
  EXPECT_NE(closed_listener.value(), action_listener.value());

  // The page cancels one (ids no longer shown are passed over); the desktop confirms the close,
  // which must not come back to the page as an event.
  EXPECT_EQ(call(*plugin, app, "cancel", {{"ids", {42, 7}}}).value(), "null");
  EXPECT_EQ(service.closed_by_request(), (std::vector<std::uint32_t>{42}));
  // The user picks an action, then dismisses another notification.
  service.invoke(44, "confirm");
  service.dismiss(43);
  // events_once waits until at least two events have arrived; asserting exactly two also rules out
  // an extra one.
  auto events = app->events_once(2);
  ASSERT_EQ(events.size(), 2u);
  // Each payload carries the stored notification. Picking an action leaves 44 listed, while the
  // close removes 43.
  EXPECT_EQ(events[0], json::parse(R"({"event":"notification://action","payload":{"id":44,
      "actionId":"confirm","notification":{"id":44,"title":"Cleo","body":"","actionTypeId":"booking"}}})"));
  EXPECT_EQ(events[1], json::parse(R"({"event":"notification://closed","payload":{"id":43,
      "reason":"dismissed","notification":{"id":43,"title":"Ben","body":""}}})"));
  EXPECT_EQ(json::parse(call(*plugin, app, "get_active", nullptr).value()),
            json::parse(R"([{"id":44,"title":"Cleo","body":"","actionTypeId":"booking"}])"));

  // Without an action listener, actions publish nothing; closes still reach theirs.
  EXPECT_EQ(
      call(*plugin, app, "remove_listener", {{"id", json::parse(action_listener.value())}}).value(),
      "null");
  // With no action listener, the invoke publishes nothing, so the dismiss that follows is the
  // third event; had the action been published, events[2] would be it.
  service.invoke(44, "later");
  service.dismiss(44);
  events = app->events_once(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["event"], "notification://closed");
  EXPECT_EQ(events[2]["payload"]["id"], 44);

  // remove_active without ids closes everything still shown.
  ASSERT_TRUE(call(*plugin, app, "notify", {{"title", "Dora"}}).ok());
  ASSERT_TRUE(call(*plugin, app, "notify", {{"title", "Emil"}}).ok());
  EXPECT_EQ(call(*plugin, app, "remove_active", json::object()).value(), "null");
  // New ids continue at 45 and 46. 44 was already dismissed, so only these two join the earlier
  // 42.
  EXPECT_EQ(service.closed_by_request(), (std::vector<std::uint32_t>{42, 45, 46}));
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");
}

// Only the service that showed a notification may report on it: a program on the same bus that
// sends look-alike signals straight to the shell is not heard.
TEST(NotificationPlugin, HearsOnlyTheServiceThatShowedTheNotification) {
  PrivateBus bus;
  FakeNotificationService service(bus.address());
  auto app = std::make_shared<EventRecordingApp>();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  // Both listeners are registered, so a look-alike signal of either kind would be published if it
  // were heard.
  ASSERT_TRUE(call(*plugin, app, "register_listener", {{"event", "action"}}).ok());
  ASSERT_TRUE(call(*plugin, app, "register_listener", {{"event", "closed"}}).ok());
  ASSERT_EQ(call(*plugin, app, "notify", {{"title", "Anna"}}).value(), "42");

  // A separate connection on the same bus plays the stranger program.
  GDBusConnection* stranger = testing_support::connect_to_bus(bus.address());
  ASSERT_NE(stranger, nullptr);
  GVariant* names = g_dbus_connection_call_sync(
      stranger, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(names, nullptr);
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  // Every unique name (those starting with ':') except the stranger's own gets both signals
  // addressed to it, so the plugin's connection is reached whichever name it has; well-known names
  // are skipped.
  while (g_variant_iter_next(iter, "&s", &name)) {
    if (name[0] != ':' || g_strcmp0(name, g_dbus_connection_get_unique_name(stranger)) == 0)
      continue;
    g_dbus_connection_emit_signal(stranger, name, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", 42u, "confirm"), nullptr);
    g_dbus_connection_emit_signal(stranger, name, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "NotificationClosed",
                                  g_variant_new("(uu)", 42u, 2u), nullptr);
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  // A round trip through the bus: the stranger's signals are on their way before the service's.
  GVariant* id = g_dbus_connection_call_sync(
      stranger, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (id) g_variant_unref(id);

  // Only the genuine invoke may produce an event. The stranger's "confirm" would have come first,
  // and its close would have emptied the active list.
  service.invoke(42, "later");
  auto events = app->events_once(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["actionId"], "later");
  EXPECT_EQ(json::parse(call(*plugin, app, "get_active", nullptr).value()).size(), 1u);
  // stranger was made by connect_to_bus and is released here.
  g_object_unref(stranger);
}

// A desktop whose notification service restarts counts ids afresh: what the new service says of
// its id 42 is not about the 42 that the old one showed for this run.
TEST(NotificationPlugin, KeepsTheIdsOfAServiceThatRestartedApart) {
  PrivateBus bus;
  auto app = std::make_shared<EventRecordingApp>();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  // The listener is registered before either service exists, so it also hears the restarted one.
  ASSERT_TRUE(call(*plugin, app, "register_listener", {{"event", "closed"}}).ok());
  {
    // Leaving this block destroys the first service and closes its connection, which releases its
    // name.
    FakeNotificationService first(bus.address());
    ASSERT_EQ(call(*plugin, app, "notify", {{"title", "Anna"}}).value(), "42");
  }
  // The restarted service counts from 100, so any 42 of its own would be a different notification.
  FakeNotificationService restarted(bus.address(), false, 100);
  // This close of id 42 names no notification of the new service and must yield no event; if it
  // did, events[0] would not be Ben's.
  restarted.dismiss(42);
  ASSERT_EQ(call(*plugin, app, "notify", {{"title", "Ben"}}).value(), "100");
  restarted.dismiss(100);
  auto events = app->events_once(1);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["payload"]["notification"],
            json::parse(R"({"id":100,"title":"Ben","body":""})"));
  // Nothing stays listed: Anna went with the first service and Ben was dismissed.
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");
}

// A service that has gone takes its notifications with it, and one that stops answering gets a
// clear error instead of a page waiting forever.
TEST(NotificationPlugin, CopesWithAServiceThatGoesOrHangs) {
  PrivateBus bus;
  auto app = make_app();
  auto plugin = create_notification_plugin_on(bus.address());
  ASSERT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
  {
    FakeNotificationService service(bus.address());
    ASSERT_EQ(call(*plugin, app, "notify", {{"title", "Anna"}}).value(), "42");
  }
  // The service's departure removed Anna from the active list.
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");
  // Closing everything with nothing listed still succeeds.
  EXPECT_EQ(call(*plugin, app, "remove_active", json::object()).value(), "null");

  // The hung service takes the bus name and holds every Notify call unanswered until it is
  // destroyed.
  FakeNotificationService hung(bus.address(), /*hang=*/true);
  auto answer = call(*plugin, app, "notify", {{"title", "Ben"}});
  ASSERT_FALSE(answer.ok());
  // Only the prefix is fixed: rfind from position 0 matches only at the start, and the rest of the
  // text comes from the failed call.
  EXPECT_EQ(answer.error().rfind("the notification was not shown: ", 0), 0u) << answer.error();
  // A notification that was not shown is not listed.
  EXPECT_EQ(call(*plugin, app, "get_active", nullptr).value(), "[]");
}

}  // namespace
}  // namespace tessora
