#include "webkit/core_commands.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessora {
namespace {

class FakeWindow : public CoreCommandHost {
 public:
  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return "0.4.28"; }
  std::string identifier() const override { return "com.example.app"; }
  std::string window_label() const override { return "main"; }
  std::string window_title() const override { return "Tessora"; }
  std::optional<nlohmann::json> window_state(std::string_view query) const override {
    if (query == "is_maximized") return true;
    return std::nullopt;
  }
  std::uint64_t add_listener(std::string event, std::uint64_t frame) override {
    listeners[next] = {std::move(event), frame};
    return next++;
  }
  void remove_listener(std::uint64_t id) override { listeners.erase(id); }
  Result<void> emit(const std::optional<std::string>& target, std::string event,
                    nlohmann::json payload) override {
    emitted.push_back({target.value_or("*"), event, payload});
    return {};
  }
  std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> listeners;
  std::uint64_t next = 7;
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> emitted;
};

TEST(CoreCommandsTest, AnswersOfTheServedCommands) {
  FakeWindow window;
  struct Case {
    const char* key;
    nlohmann::json args;
    std::string answer;  // JSON text, or the error text after "!"
  };
  const Case cases[] = {
      {"app/version", {}, "\"0.4.28\""},
      {"app/name", {}, "\"Tessora\""},
      {"app/identifier", {}, "\"com.example.app\""},
      {"app/bundle_type", {}, "\"nsis\""},
      {"window/title", {}, "\"Tessora\""},
      {"window/is_maximized", {}, "true"},
      {"window/get_all_windows", {}, "[\"main\"]"},
      {"window/is_focused", {}, "!window/is_focused is not supported on this platform"},
      {"window/set_title", {{"title", "x"}}, "!window/set_title is not supported on this platform"},
      {"menu/new", {}, "!menu/new is not supported on this platform"},
      {"path/join", {}, "!path/join is not supported on this platform"},
      {"event/listen", {{"event", "bad name!"}},
       "!Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"event/listen", {}, "!missing the event name"},
      {"event/unlisten", {{"event", "x"}}, "!missing the listener id"},
      {"event/emit_to", {{"event", "x"}}, "!missing the target label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto answer = run_core_command(window, c.key, c.args, 1);
    if (c.answer.starts_with("!")) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.answer.substr(1));
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value(), c.answer);
    }
  }
}

TEST(CoreCommandsTest, ListenersAreRecordedWithTheCallingFrame) {
  FakeWindow window;
  auto id = run_core_command(window, "event/listen", {{"event", "show-about-tessora"}}, 42);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id.value(), "7");
  EXPECT_EQ(window.listeners.at(7), std::make_pair(std::string("show-about-tessora"), std::uint64_t{42}));
  ASSERT_TRUE(run_core_command(window, "event/unlisten", {{"event", "x"}, {"eventId", 7}}, 42).ok());
  EXPECT_TRUE(window.listeners.empty());
  ASSERT_TRUE(run_core_command(window, "event/emit_to",
                               {{"target", "main"}, {"event", "e"}, {"payload", {1, 2}}}, 1)
                  .ok());
  ASSERT_EQ(window.emitted.size(), 1u);
  EXPECT_EQ(std::get<0>(window.emitted[0]), "main");
  EXPECT_EQ(std::get<2>(window.emitted[0]), nlohmann::json({1, 2}));
}

TEST(CoreCommandsTest, TrayIsNotAServedGroup) {
  EXPECT_TRUE(is_core_command_group("window"));
  EXPECT_TRUE(is_core_command_group("event"));
  EXPECT_FALSE(is_core_command_group("tray"));
  EXPECT_FALSE(is_core_command_group("store"));
}

}  // namespace
}  // namespace tessora
