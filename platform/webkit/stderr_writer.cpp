/*
 * Writes all of the text to standard error, retrying interrupted writes and resuming after partial
 * ones.
 */
#include "stderr_writer.hpp"

#include <unistd.h>

#include <cerrno>

namespace tessora {

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes or another error drops the rest, so the loop cannot spin without
    // progress.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tessora
