// Work handed to the main thread runs there, whenever and from wherever it was handed over: before
// the main loop runs, while it runs, and after it has ended once the context is iterated again
// (the program never does that: it leaves the process).
#include "webkit/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessora {
namespace {

// Which piece of work ran on which thread, in the order they ran.
class RunLog {
 public:
  void ran(std::string what) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(what), std::this_thread::get_id()});
  }
  struct Entry {
    std::string what;
    std::thread::id thread;
  };
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Posts one piece of work from a thread of its own and waits until that thread has ended.
void post_from_worker(RunLog& log, std::string what) {
  std::thread worker([&log, what] { post_to_main([&log, what] { log.ran(what); }); });
  worker.join();
}

// Runs whatever the default context holds without blocking.
void drain_default_context() {
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

// Runs `loop` until the work quits it, then frees it. The bound only ends a broken hand-off; it is
// far above the few milliseconds the loop needs.
void run_loop_once(GMainLoop* loop) {
  const guint guard = g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_source_remove(guard);
  g_main_loop_unref(loop);
}

class MainThreadTest : public ::testing::Test {
 protected:
  // No work of an earlier test is left for this one.
  void SetUp() override { drain_default_context(); }
  void TearDown() override { drain_default_context(); }
};

TEST_F(MainThreadTest, WorkFromAWorkerRunsOnTheMainThreadBeforeDuringAndAfterTheLoop) {
  const std::thread::id main_thread = std::this_thread::get_id();
  RunLog log;

  post_from_worker(log, "before");
  EXPECT_TRUE(log.entries().empty()) << "work posted before the loop ran on the posting thread";

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct During {
    RunLog* log;
    GMainLoop* loop;
  } during{&log, loop};
  // From inside the loop a worker posts work that ends the loop once it has run.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* state = static_cast<During*>(data);
        std::thread worker([state] {
          post_to_main([state] {
            state->log->ran("during");
            g_main_loop_quit(state->loop);
          });
        });
        worker.join();
        return G_SOURCE_REMOVE;
      },
      &during);
  run_loop_once(loop);

  const std::size_t ran_in_loop = log.entries().size();
  post_from_worker(log, "after");
  EXPECT_EQ(log.entries().size(), ran_in_loop)
      << "work posted after the loop ran on the posting thread";

  drain_default_context();
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].what, "before");
  EXPECT_EQ(entries[1].what, "during");
  EXPECT_EQ(entries[2].what, "after");
  for (const auto& entry : entries) EXPECT_EQ(entry.thread, main_thread) << entry.what;
}

TEST_F(MainThreadTest, WorkPostedByTheMainThreadInsideTheLoopRunsAfterThePostReturns) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct State {
    GMainLoop* loop;
    bool ran = false;
    bool ran_before_post_returned = false;
  } state{loop};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        post_to_main([s] {
          s->ran = true;
          g_main_loop_quit(s->loop);
        });
        s->ran_before_post_returned = s->ran;
        return G_SOURCE_REMOVE;
      },
      &state);
  run_loop_once(loop);

  EXPECT_TRUE(state.ran);
  EXPECT_FALSE(state.ran_before_post_returned);
}

// Replies to the page go out on the main thread only: one handed over there goes out at once, one
// handed over by a worker waits for the main thread's next turn.
TEST_F(MainThreadTest, AValueHandedOverOnAnyThreadIsUsedOnTheMainThread) {
  const std::thread::id main_thread = std::this_thread::get_id();
  // The main thread owns the main context, as it does while the program's loop runs.
  ASSERT_NE(g_main_context_acquire(nullptr), FALSE);
  const std::unique_ptr<GMainContext, void (*)(GMainContext*)> owned(g_main_context_default(),
                                                                     &g_main_context_release);
  RunLog log;
  const std::function<void(std::string)> reply =
      on_main_thread<std::string>([&log](std::string value) { log.ran(std::move(value)); });

  reply("from main");
  ASSERT_EQ(log.entries().size(), 1U) << "a reply on the main thread waited for the loop";

  std::thread worker([&reply] { reply("from a worker"); });
  worker.join();
  ASSERT_EQ(log.entries().size(), 1U) << "a worker's reply went out on the worker";
  drain_default_context();

  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2U);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.what);
    EXPECT_EQ(entry.thread, main_thread);
  }
  EXPECT_EQ(entries[0].what, "from main");
  EXPECT_EQ(entries[1].what, "from a worker");
}

}  // namespace
}  // namespace tessora
