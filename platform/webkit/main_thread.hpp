// Work handed from any thread to the main thread's event loop.
#pragma once

#include <functional>
#include <utility>

namespace tessora {

// Queues `work` on the default main context; it runs on the main thread when that thread next
// iterates the context, never before this call returns: a worker's work runs on the main thread,
// and the main thread's own runs there later, on a later turn of the loop. Work queued before the
// loop starts runs once it does. Work queued once the loop has ended is never run: the shell then
// closes its windows and leaves the process without iterating the context again. Safe from any
// thread.
void post_to_main(std::function<void()> work);

// True on the thread that iterates the main context.
bool is_main_thread();

// `use`, made to run on the main thread whichever thread hands it a value: at once when handed it
// there, and otherwise queued with post_to_main.
template <class T>
std::function<void(T)> on_main_thread(std::function<void(T)> use) {
  return [use = std::move(use)](T value) {
    if (is_main_thread()) {
      use(std::move(value));
      return;
    }
    post_to_main([use, value = std::move(value)]() mutable { use(std::move(value)); });
  };
}

}  // namespace tessora
