#include "runtime/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace tessora {
namespace {

TEST(TaskRuntime, RunsTasksOnWorkerThreadsSideBySide) {
  TaskRuntime runtime(2);
  std::promise<void> both_started;
  std::atomic<int> started{0};
  std::promise<std::thread::id> first, second;
  std::shared_future<void> gate = both_started.get_future().share();
  runtime.start_task([&, gate] {
    if (++started == 2) both_started.set_value();
    gate.wait();
    first.set_value(std::this_thread::get_id());
  });
  runtime.start_task([&, gate] {
    if (++started == 2) both_started.set_value();
    gate.wait();
    second.set_value(std::this_thread::get_id());
  });
  auto a = first.get_future().get();
  auto b = second.get_future().get();
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::this_thread::get_id());
}

TEST(TaskRuntime, DestructionRunsQueuedTasks) {
  std::atomic<int> ran{0};
  {
    TaskRuntime runtime(1);
    for (int i = 0; i < 50; ++i) runtime.start_task([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

// What the transfer loop's handlers hold: a queue that runs tasks on the workers while the runtime
// lives, and once it is gone drops them, releasing what they hold, instead of touching it.
TEST(TaskRuntime, ItsQueueRunsTasksOnTheWorkersAndDropsThemOnceTheRuntimeIsGone) {
  std::optional<TaskQueue> queue;
  {
    TaskRuntime runtime(1);
    queue = runtime.queue();
    std::promise<std::thread::id> ran_on;
    queue->start_task([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  }
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = held;
  bool ran = false;
  queue->start_task([held = std::move(held), &ran] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired()) << "a dropped task still holds what it captured";
}

}  // namespace
}  // namespace tessora
