#include "runtime/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

}  // namespace
}  // namespace tessora
