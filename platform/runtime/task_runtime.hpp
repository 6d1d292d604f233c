// A fixed pool of worker threads on which command tasks run side by side.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessora {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers = default_worker_count());
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Runs the tasks already queued, then joins the workers.
  ~TaskRuntime();

  // Queues `task`; nothing waits on it: a task ends by itself.
  void start_task(std::function<void()> task);

  static std::size_t default_worker_count();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tessora
