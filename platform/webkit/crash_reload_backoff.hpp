// How long a window waits before it loads its page again after its web process ended: at once
// the first time, then twice as long each time up to a limit, so that a page that keeps ending
// its process does not keep the machine busy. A page that finishes loading starts the count over.
#pragma once

#include <cstdint>

namespace tessora {

class CrashReloadBackoff {
 public:
  // The longest wait between two reloads.
  static constexpr std::uint32_t kLongestDelayMs = 30000;

  // The wait before the reload that follows one more ended web process.
  std::uint32_t next_delay_ms();
  // A page finished loading: the next ended process is reloaded at once.
  void loaded() { ended_ = 0; }

 private:
  // Web processes that ended since a page last finished loading.
  unsigned ended_ = 0;
};

}  // namespace tessora
