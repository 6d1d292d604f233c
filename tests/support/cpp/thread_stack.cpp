/*
 * Reads the calling thread's stack size through pthread_getattr_np, a non-portable pthread
 * extension.
 */
#include "thread_stack.hpp"

#include <pthread.h>

namespace tessora::testing {

std::size_t own_stack_size() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

}  // namespace tessora::testing
