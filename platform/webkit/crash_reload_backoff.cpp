#include "webkit/crash_reload_backoff.hpp"

#include <algorithm>

namespace tessora {

std::uint32_t CrashReloadBackoff::next_delay_ms() {
  const unsigned ended = ended_;
  // The count stops growing once the waits reach the limit: it never wraps back to "at once".
  if (ended_ < 7) ++ended_;
  if (ended == 0) return 0;
  return std::min(kLongestDelayMs, std::uint32_t{500} << std::min(ended, 6U));
}

}  // namespace tessora
