#include "plugins/glib_worker.hpp"

#include <future>
#include <memory>

#include "core/context_post.hpp"

namespace tessora {

GLibWorker::GLibWorker() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([context = context_, loop = loop_] {
    // Signal subscriptions made from tasks land on this context.
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
}

void GLibWorker::post(std::function<void()> task) {
  post_to_context(context_, std::move(task), "glib-worker");
}

void GLibWorker::run(std::function<void()> task) {
  // The promise is kept by the posted closure; if the task is dropped unrun, its destruction
  // breaks the promise and the wait ends all the same.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // What the task throws is carried back and thrown here, to the caller, whose failure
  // boundary knows what the work was for (the page's call it answers).
  post([task = std::move(task), done = std::move(done)]() mutable {
    try {
      task();
    } catch (...) {
      done->set_exception(std::current_exception());
      return;
    }
    done->set_value();
  });
  try {
    finished.get();
  } catch (const std::future_error& dropped) {
    if (dropped.code() != std::future_errc::broken_promise) throw;
  }
}

void GLibWorker::stop(std::function<void()> last) {
  if (!thread_.joinable()) return;
  post([last = std::move(last), loop = loop_] {
    if (last) last();
    g_main_loop_quit(loop);
  });
  thread_.join();
}

GLibWorker::~GLibWorker() {
  stop(nullptr);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

}  // namespace tessora
