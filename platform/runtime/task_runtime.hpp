// A fixed pool of worker threads on which command tasks run side by side.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tessora {

namespace detail {
struct TaskQueueState;
}

// Starts tasks on a runtime without holding the runtime: callbacks that may outlive the runtime
// (those of the transfer loop, which lives as long as the process) keep this instead. Once the
// runtime has stopped, a task started here is dropped, and dropping it releases what it holds.
class TaskQueue {
 public:
  void start_task(std::function<void()> task) const;

 private:
  friend class TaskRuntime;
  explicit TaskQueue(std::shared_ptr<detail::TaskQueueState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskQueueState> state_;
};

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers = default_worker_count());
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Runs the tasks already queued, then joins the workers. A task that arrives through a
  // TaskQueue once the workers have ended is dropped.
  ~TaskRuntime();

  // Queues `task`; nothing waits on it: a task ends by itself.
  void start_task(std::function<void()> task);

  // A handle for starting tasks here that stays safe to use after the runtime is gone.
  TaskQueue queue() const { return TaskQueue(state_); }

  static std::size_t default_worker_count();

 private:
  std::shared_ptr<detail::TaskQueueState> state_;
  std::vector<std::thread> workers_;
};

}  // namespace tessora
