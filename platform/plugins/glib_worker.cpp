#include "plugins/glib_worker.hpp"

#include <cstdio>
#include <exception>
#include <future>
#include <memory>

namespace tessora {
namespace {

gboolean run_task(gpointer data) {
  // Runs inside GLib's dispatch: nothing may unwind through it.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[glib-worker] a task failed: %s\n", error.what());
  } catch (...) {
    std::fputs("[glib-worker] a task failed\n", stderr);
  }
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

GLibWorker::GLibWorker() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([context = context_, loop = loop_] {
    // Signal subscriptions made from tasks land on this context.
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
}

void GLibWorker::post(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), drop_task);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GLibWorker::run(std::function<void()> task) {
  // The promise is kept by the posted closure; if the task is dropped unrun, its destruction
  // breaks the promise and the wait ends all the same.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([task = std::move(task), done = std::move(done)]() mutable {
    task();
    done->set_value();
  });
  try {
    finished.get();
  } catch (const std::future_error&) {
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
