// Test builds only: the system refuses the next 8 MiB thread that the main thread starts, as a
// machine short of memory would. Only that one start fails, so the rest of the process (GLib's
// and WebKit's own threads among it) runs as on any machine, and the refusal does not depend on
// what else the process happens to allocate at that moment.
#pragma once

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "config/app_context.hpp"

namespace tessora::e2e {

inline std::atomic<bool> refuse_next_stack{false};

inline void refuse_new_thread_stacks() {
  refuse_next_stack = true;
}

}  // namespace tessora::e2e

// Every pthread_create of the program resolves here first.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  std::size_t stack = 0;
  if (attributes != nullptr && pthread_attr_getstacksize(attributes, &stack) == 0 &&
      stack == tessora::kContextThreadStackSize && ::gettid() == ::getpid() &&
      tessora::e2e::refuse_next_stack.exchange(false))
    return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto system_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return system_create(thread, attributes, start, argument);
}
