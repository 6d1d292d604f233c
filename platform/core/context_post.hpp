// Work queued on a GLib main context, for whichever thread iterates it.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

#include "core/no_unwind.hpp"

namespace tessora {

// Queues `work` as an idle source on `context`: it runs when the context is next iterated, on the
// thread that iterates it (the caller's own, later, when that is the thread), never before this
// returns (g_main_context_invoke would run it at once whenever no thread owns the context). What
// the work throws is reported under `where`; work still queued when the context goes is dropped
// unrun.
inline void post_to_context(GMainContext* context, std::function<void()> work, const char* where) {
  struct Queued {
    std::function<void()> work;
    const char* where;
  };
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* queued = static_cast<Queued*>(data);
        run_without_unwinding(queued->where, queued->work);
        return G_SOURCE_REMOVE;
      },
      new Queued{std::move(work), where}, [](gpointer data) { delete static_cast<Queued*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace tessora
