// A decode runs on a worker thread and holds its image on the main thread afterwards, only while
// the window that asked is still there: a window closed or freed meanwhile is left alone.
#include "webkit/window_work.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_core_host.hpp"

namespace tessora {
namespace {

// Background work runs on a thread of its own and its follow-up goes to the main thread, as in
// the shell's windows.
class ThreadedWindow : public testing::FakeWindow {
 public:
  ~ThreadedWindow() override { join_workers(); }
  void run_in_background(BackgroundWork work) override {
    run_for_window(alive, std::move(work),
                   [this](std::function<void()> task) { workers.emplace_back(std::move(task)); });
  }
  void join_workers() {
    for (auto& worker : workers) worker.join();
    workers.clear();
  }
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<std::thread> workers;
};

// Runs whatever the main context holds, without blocking.
void drain_main_context() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

struct Answered {
  std::string text;
  std::thread::id thread;
};

enum class Meanwhile { StaysOpen, Closes, IsFreed };

TEST(WindowWork, ADecodesFollowUpRunsOnlyWhileItsWindowIsThere) {
  const struct {
    const char* name;
    Meanwhile meanwhile;
  } cases[] = {
      {"stays open", Meanwhile::StaysOpen},
      {"closes", Meanwhile::Closes},
      {"is freed", Meanwhile::IsFreed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drain_main_context();
    auto window = std::make_unique<ThreadedWindow>();
    // The answer's sink outlives the window, as the bridge's does.
    auto answered = std::make_shared<std::optional<Answered>>();
    run_core_command(*window, "image/from_bytes", {{"bytes", {'I', 'M', 'G', 3, 2}}}, 1,
                     [answered](CoreAnswer answer) {
                       *answered = Answered{answer.ok() ? answer.value().dump() : answer.error(),
                                            std::this_thread::get_id()};
                     });
    window->join_workers();
    ASSERT_FALSE(answered->has_value()) << "answered before the main thread held the image";

    if (c.meanwhile == Meanwhile::Closes) *window->alive = false;
    if (c.meanwhile == Meanwhile::IsFreed) window.reset();
    drain_main_context();

    if (c.meanwhile != Meanwhile::StaysOpen) {
      EXPECT_FALSE(answered->has_value()) << (*answered)->text;
      if (window) {
        EXPECT_EQ(window->table.size(), 0U);
      }
      continue;
    }
    ASSERT_TRUE(answered->has_value());
    EXPECT_EQ((*answered)->thread, std::this_thread::get_id());
    EXPECT_EQ(window->value("image/size", {{"rid", nlohmann::json::parse((*answered)->text)}}),
              (nlohmann::json{{"width", 3}, {"height", 2}}));
  }
}

}  // namespace
}  // namespace tessora
