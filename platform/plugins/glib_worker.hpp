// A thread that runs its own GLib main context, so that D-Bus signals reach a plugin even where
// nobody iterates the default context, and so that the plugin's state has one owning thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <thread>

namespace tessora {

class GLibWorker {
 public:
  GLibWorker();
  GLibWorker(const GLibWorker&) = delete;
  GLibWorker& operator=(const GLibWorker&) = delete;
  // Runs `last` on the worker, then stops it; tasks posted but not yet run are dropped.
  void stop(std::function<void()> last);
  ~GLibWorker();

  // Runs `task` on the worker thread, in posting order.
  void post(std::function<void()> task);
  // Runs `task` on the worker thread and returns once it has run (or was dropped); what the task
  // throws is thrown here.
  void run(std::function<void()> task);

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace tessora
