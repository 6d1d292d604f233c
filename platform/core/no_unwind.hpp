// The failure boundary for code that C libraries call back (GLib sources and signal handlers,
// WebKit and D-Bus callbacks): an exception must never unwind through their frames, where it
// would end the program in std::terminate. What the body throws is reported on standard error.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace tessora {

template <class Body>
void run_without_unwinding(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[%s] failed: %s\n", where, error.what());
    std::fflush(stderr);
  } catch (...) {
    std::fprintf(stderr, "[%s] failed\n", where);
    std::fflush(stderr);
  }
}

// The same for a callback that answers: `fallback` when the body throws.
template <class T, class Body>
T answer_without_unwinding(const char* where, T fallback, Body&& body) noexcept {
  T answer = fallback;
  run_without_unwinding(where, [&] { answer = std::forward<Body>(body)(); });
  return answer;
}

// The text of a caught failure, or `otherwise` when it carries none.
inline std::string failure_text(const std::exception_ptr& failure, const char* otherwise) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return otherwise;
  }
}

}  // namespace tessora
