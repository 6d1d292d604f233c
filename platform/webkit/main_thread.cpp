#include "main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace tessora {

void post_to_main(std::function<void()> work) {
  // An idle source, not g_main_context_invoke: that one runs the work at once on the calling
  // thread whenever no thread owns the context, before the loop starts and after it ends.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        // Runs inside GLib's dispatch: nothing may unwind through it.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& error) {
          std::fprintf(stderr, "[main] work on the main loop failed: %s\n", error.what());
        } catch (...) {
          std::fputs("[main] work on the main loop failed\n", stderr);
        }
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace tessora
