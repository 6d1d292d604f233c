/*
 * Checks core command dispatch through FakeWindow, whose call answers with JSON text, or with the
 * error text after "!". Served commands answer from the window's state, keys of other platforms
 * answer as not supported, and groups outside the served set, such as tray, answer as not found. A
 * label in the arguments must name the calling window or its webview. Some answers come later:
 * print answers when its dialog closes, and background work answers through a callback, even when
 * the work or its main-thread part throws.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "fake_core_host.hpp"
#include "webkit/core_command_dispatch.hpp"
#include "webkit/core_commands/group_commands.hpp"

namespace tessora {
namespace {

using testing::FakeWindow;

// One call and the answer expected for it.
struct Case {
  const char* key;
  nlohmann::json args;
  std::string answer;  // JSON text, or the error text after "!"
};

// Each case is traced by its key and its arguments, so a failing case names itself.
void expect_answers(FakeWindow& window, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.args.dump());
    EXPECT_EQ(window.call(c.key, c.args), c.answer);
  }
}

// Argument errors name the command and the field and type it needs. Event names are checked before
// a listener is added.
TEST(CoreCommandsTest, AnswersOfTheServedCommands) {
  FakeWindow window;
  expect_answers(
      window, {
                  {"app/version", {}, "\"0.4.28\""},
                  {"app/name", {}, "\"Tessora\""},
                  {"app/identifier", {}, "\"com.example.app\""},
                  {"app/bundle_type", {}, "\"nsis\""},
                  {"window/title", {}, "\"Tessora\""},
                  {"window/is_maximized", {}, "true"},
                  {"window/get_all_windows", {}, "[\"main\"]"},
                  {"window/is_focused", {}, "!window/is_focused is not supported on this platform"},
                  {"window/set_title",
                   {{"title", "x"}},
                   "!window/set_title is not supported on this platform"},
                  {"menu/new", {}, "!menu/new needs \"kind\" as a text"},
                  {"path/join", {}, "!path/join needs \"paths\" as a list of texts"},
                  {"event/listen",
                   {{"event", "bad name!"}},
                   "!Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
                  {"event/listen", {}, "!missing the event name"},
                  {"event/unlisten", {{"event", "x"}}, "!missing the listener id"},
                  {"event/emit_to", {{"event", "x"}}, "!missing the target label"},
                  {"tray/set_title", {}, "!Command tray/set_title not found"},
              });
}

// A label is accepted only when it names the calling window, "main", or its webview. A label that
// is not text is refused before any lookup.
TEST(CoreCommandsTest, AWindowOrWebviewLabelNamesTheCallingWindowOrIsRefused) {
  FakeWindow window;
  expect_answers(
      window,
      {
          {"window/title", {{"label", "main"}}, "\"Tessora\""},
          {"window/title", {{"label", "settings"}}, "!no window with label \"settings\""},
          {"window/internal_toggle_maximize",
           {{"label", "settings"}},
           "!no window with label \"settings\""},
          {"window/is_maximized", {{"label", 1}}, "!window/is_maximized needs \"label\" as a text"},
          {"webview/webview_size", {{"label", "main"}}, "{\"height\":900,\"width\":1280}"},
          {"webview/webview_size", {{"label", "side"}}, "!no webview with label \"side\""},
          {"webview/print", {{"label", "side"}}, "!no webview with label \"side\""},
      });
  // The refused toggle for "settings" left the window maximized.
  EXPECT_EQ(window.call("window/is_maximized"), "true") << "a refused toggle changed the window";
}

// These keys belong to other platforms and are refused whatever the arguments.
TEST(CoreCommandsTest, KeysNoDesktopLinuxHasAreNotSupported) {
  FakeWindow window;
  for (const char* key :
       {"window/activity_name", "window/scene_identifier", "menu/set_as_windows_menu_for_nsapp",
        "menu/set_as_help_menu_for_nsapp"}) {
    EXPECT_EQ(window.call(key, {{"rid", 1}}),
              "!" + std::string(key) + " is not supported on this platform");
  }
}

// The third argument of call is stored with the listener: frame 42 sits beside the event under the
// id handed out, 7.
TEST(CoreCommandsTest, ListenersAreRecordedWithTheCallingFrame) {
  FakeWindow window;
  EXPECT_EQ(window.call("event/listen", {{"event", "show-about-tessora"}}, 42), "7");
  EXPECT_EQ(window.listeners.at(7),
            std::make_pair(std::string("show-about-tessora"), std::uint64_t{42}));
  // Unlisten finds the listener by eventId alone; here the event name "x" differs from the stored
  // one and the listener is still removed.
  EXPECT_EQ(window.call("event/unlisten", {{"event", "x"}, {"eventId", 7}}), "null");
  EXPECT_TRUE(window.listeners.empty());
  // emit_to records the target and the payload unchanged.
  EXPECT_EQ(window.call("event/emit_to", {{"target", "main"}, {"event", "e"}, {"payload", {1, 2}}}),
            "null");
  ASSERT_EQ(window.emitted.size(), 1u);
  EXPECT_EQ(std::get<0>(window.emitted[0]), "main");
  EXPECT_EQ(std::get<2>(window.emitted[0]), nlohmann::json({1, 2}));
}

// Application listeners go into the same listener table and take their ids from it.
TEST(CoreCommandsTest, ApplicationListenersComeAndGoById) {
  FakeWindow window;
  EXPECT_EQ(window.call("app/register_listener", {{"event", "app-resumed"}}, 3), "7");
  EXPECT_EQ(window.listeners.at(7).second, 3u);
  // An id given as text is refused, and an id already removed cannot be removed again.
  expect_answers(
      window, {
                  {"app/register_listener", {}, "!app/register_listener needs \"event\" as a text"},
                  {"app/register_listener",
                   {{"event", "a b"}},
                   "!Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
                  {"app/remove_listener",
                   {{"id", "7"}},
                   "!app/remove_listener needs \"id\" as a whole number of 0 or more"},
                  {"app/remove_listener", {{"id", 7}}, "null"},
                  {"app/remove_listener", {{"id", 7}}, "!no listener with id 7"},
              });
}

// Monitor geometry is reported in physical pixels: each logical rectangle is multiplied by its
// monitor's scale.
TEST(CoreCommandsTest, MonitorsAndPointerInPhysicalPixels) {
  FakeWindow window;
  window.monitor_list = {
      MonitorInfo{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
      MonitorInfo{std::nullopt, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}, 2},
  };
  window.primary = 0;
  window.current = 1;
  window.cursor = PixelPoint{100, 50};
  const nlohmann::json left = {
      {"name", "left"},
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"workArea",
       {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
      {"scaleFactor", 1.0}};
  // The second monitor, at logical (1920, 0) with size 1280 by 720 and scale 2, reports position
  // 3840 and size 2560 by 1440. Its missing name becomes null.
  const nlohmann::json right = {
      {"name", nullptr},
      {"position", {{"x", 3840}, {"y", 0}}},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"workArea",
       {{"position", {{"x", 3840}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {"scaleFactor", 2.0}};
  EXPECT_EQ(window.value("window/available_monitors"), nlohmann::json::array({left, right}));
  EXPECT_EQ(window.value("window/primary_monitor"), left);
  EXPECT_EQ(window.value("window/current_monitor"), right);
  // Points are physical: x 4000 lies in 3840 up to 6400, the right monitor.
  EXPECT_EQ(window.value("window/monitor_from_point", {{"x", 4000}, {"y", 10}}), right);
  // A fractional x just below 1920 still falls on the left monitor.
  EXPECT_EQ(window.value("window/monitor_from_point", {{"x", 1919.5}, {"y", 1079}}), left);
  // A point on no monitor answers null, not an error.
  EXPECT_EQ(window.value("window/monitor_from_point", {{"x", -1}, {"y", 0}}), nullptr);
  EXPECT_EQ(window.call("window/monitor_from_point", {{"x", 1}}),
            "!window/monitor_from_point needs \"y\" as a number");
  // The pointer position is passed on as stored.
  EXPECT_EQ(window.value("window/cursor_position"), (nlohmann::json{{"x", 100}, {"y", 50}}));
  // Without a current monitor the answer is null, but without a known pointer the answer is an
  // error.
  window.current.reset();
  EXPECT_EQ(window.value("window/current_monitor"), nullptr);
  window.cursor.reset();
  EXPECT_EQ(window.call("window/cursor_position"), "!the pointer's position is not known");
}

// The webview sits 24 pixels below the window's top and measures 1280 by 900.
TEST(CoreCommandsTest, WebviewAndMaximizeToggles) {
  FakeWindow window;
  EXPECT_EQ(window.value("webview/webview_position"), (nlohmann::json{{"x", 0}, {"y", 24}}));
  EXPECT_EQ(window.value("webview/webview_size"),
            (nlohmann::json{{"width", 1280}, {"height", 900}}));
  // The window starts maximized, so one toggle leaves it unmaximized. The devtools toggle then
  // turns devtools on.
  EXPECT_EQ(window.call("window/internal_toggle_maximize"), "null");
  EXPECT_EQ(window.call("window/is_maximized"), "false");
  EXPECT_EQ(window.call("webview/internal_toggle_devtools"), "null");
  EXPECT_TRUE(window.devtools);
}

// The answer waits for the dialog. pending_print is set when the call runs, and calling it with
// whether the page printed sends true or false.
TEST(CoreCommandsTest, PrintAnswersWhenTheDialogCloses) {
  FakeWindow window;
  for (bool printed : {false, true}) {
    std::vector<std::string> answers;
    run_core_command(window, "webview/print", nlohmann::json::object(), 1, [&](CoreAnswer a) {
      answers.push_back(a.ok() ? a.value().dump() : a.error());
    });
    EXPECT_TRUE(answers.empty()) << "answered before the dialog closed";
    ASSERT_TRUE(window.pending_print);
    window.pending_print(printed);
    EXPECT_EQ(answers, std::vector<std::string>{printed ? "true" : "false"});
  }
}

// Served groups are listed here; tray and store are not among them.
TEST(CoreCommandsTest, TrayIsNotAServedGroup) {
  for (const char* group :
       {"app", "event", "window", "webview", "path", "menu", "image", "resources"}) {
    EXPECT_TRUE(is_core_command_group(group)) << group;
  }
  EXPECT_FALSE(is_core_command_group("tray"));
  EXPECT_FALSE(is_core_command_group("store"));
}

}  // namespace
}  // namespace tessora

namespace tessora {
namespace {

// Work of a call that runs off the main thread, or what it hands back to the main thread, and
// throws: the call is answered with the failure, and the window goes on answering.
TEST(CoreCommandsTest, BackgroundWorkThatThrowsAnswersItsCallWithTheFailure) {
  // One failing piece of background work and the answer it must produce.
  struct Throwing {
    const char* what;
    BackgroundWork work;
    std::string answer;
  };
  // The failure's what() text follows "<key> failed: ", and a thrown value that is not an
  // exception gives "unknown error". Work returns a function run later on the main thread, and a
  // throw from it is answered the same way.
  const Throwing cases[] = {
      {"work that throws", []() -> std::function<void()> { throw std::runtime_error("disk gone"); },
       "!image/rgba failed: disk gone"},
      {"work that throws what is no exception", []() -> std::function<void()> { throw 7; },
       "!image/rgba failed: unknown error"},
      {"its main-thread part that throws",
       []() -> std::function<void()> { return [] { throw std::logic_error("window gone"); }; },
       "!image/rgba failed: window gone"},
  };
  for (const Throwing& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeWindow window;
    // Held work runs only when run_background_work is called, so the answer is checked after a
    // known point.
    window.hold_background_work = true;
    std::string answer = "(no answer)";
    CoreCall call{window,
                  "image/rgba",
                  "rgba",
                  CallArguments("image/rgba", nlohmann::json::object()),
                  1,
                  [&answer](CoreAnswer a) {
                    // The callback stores the answer in the same text form that call returns.
                    answer = a.ok() ? answer_text(a.value()) : "!" + a.error(); }};
    run_call_in_background(call, c.work);
    window.run_background_work();
    EXPECT_EQ(answer, c.answer);
    // The window still answers other calls after the failure.
    EXPECT_EQ(window.call("app/version"), "\"0.4.28\"");
  }
  // Through a command: a decoder that throws.
  testing::FakeWindow window;
  window.hold_background_work = true;
  // A decoder that throws reaches the same handling through image/from_bytes.
  window.decoder = [](const std::vector<std::uint8_t>&) -> Result<PageImage> {
    throw std::bad_alloc();
  };
  // The returned answer is read only after the held work has run.
  auto answer = window.call_later("image/from_bytes", {{"bytes", {1, 2, 3}}});
  window.run_background_work();
  EXPECT_EQ(*answer, "!image/from_bytes failed: std::bad_alloc");
}

}  // namespace
}  // namespace tessora
