// Test builds only: makes the system refuse the next thread stack by capping the address space
// just above what the process uses now.
#pragma once

#include <sys/resource.h>

#include <fstream>

namespace tessora::e2e {

inline void refuse_new_thread_stacks() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  rlimit limit{};
  limit.rlim_cur = pages * 4096ul + 2ul * 1024ul * 1024ul;
  limit.rlim_max = RLIM_INFINITY;
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace tessora::e2e
