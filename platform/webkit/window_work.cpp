/*
 * Starts a window's work through `start` and posts its follow-up to the main thread, where it runs
 * behind the window's liveness flag.
 */
#include "webkit/window_work.hpp"

#include <utility>

#include "webkit/main_thread.hpp"

namespace tessora {

void run_for_window(std::weak_ptr<bool> alive, std::function<std::function<void()>()> work,
                    const std::function<void(std::function<void()>)>& start) {
  start([alive = std::move(alive), work = std::move(work)] {
    std::function<void()> then = work();
    // An empty follow-up posts nothing.
    if (!then) return;
    post_to_main([alive, then = std::move(then)] {
      if (const auto live = alive.lock(); live && *live) then();
    });
  });
}

}  // namespace tessora
