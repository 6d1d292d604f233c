#include "runtime/task_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/no_unwind.hpp"

namespace tessora {

namespace detail {

struct TaskQueueState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool stopping = false;  // the workers end once the queue is empty
  bool closed = false;    // the workers have ended: nothing more is queued

  void push(std::function<void()> task) {
    std::unique_lock lock(mutex);
    if (closed) {
      lock.unlock();
      return;  // `task` is released here, on the caller's thread
    }
    queue.push_back(std::move(task));
    // Under the lock: once it is released, the runtime may stop and this state may be all that
    // is left of it, so nothing of the runtime is touched after the unlock.
    wake.notify_one();
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      // A task that throws ends itself, not the worker (nor, through std::terminate, the
      // program); its reply channel, once released, rejects the page's call.
      run_without_unwinding("runtime", task);
    }
  }
};

}  // namespace detail

void TaskQueue::start_task(std::function<void()> task) const {
  state_->push(std::move(task));
}

std::size_t TaskRuntime::default_worker_count() {
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

TaskRuntime::TaskRuntime(std::size_t workers) : state_(std::make_shared<detail::TaskQueueState>()) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([state = state_.get()] { state->work(); });
  }
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
  }
  for (auto& worker : workers_) worker.join();
  std::deque<std::function<void()>> late;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    late.swap(state_->queue);
  }
  // Tasks that arrived after the last worker looked: released outside the lock, since what
  // they hold may start tasks of its own as it goes.
  late.clear();
}

void TaskRuntime::start_task(std::function<void()> task) {
  state_->push(std::move(task));
}

}  // namespace tessora
