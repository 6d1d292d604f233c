/*
 * Both functions work on the default main context, which post_to_main queues onto and
 * is_main_thread checks ownership of.
 */
#include "main_thread.hpp"

#include "base/context_post.hpp"

namespace tessora {

void post_to_main(std::function<void()> work) {
  post_to_context(g_main_context_default(), std::move(work), "main");
}

bool is_main_thread() {
  return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

}  // namespace tessora
