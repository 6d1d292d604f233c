#include "main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace tessora {

void post_to_main(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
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
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tessora
