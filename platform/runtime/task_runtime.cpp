#include "runtime/task_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tessora {

std::size_t TaskRuntime::default_worker_count() {
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

TaskRuntime::TaskRuntime(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskRuntime::start_task(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws ends itself, not the worker (nor, through std::terminate, the
    // program); its reply channel, once released, rejects the page's call.
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[runtime] a task failed: %s\n", error.what());
    } catch (...) {
      std::fputs("[runtime] a task failed\n", stderr);
    }
  }
}

}  // namespace tessora
