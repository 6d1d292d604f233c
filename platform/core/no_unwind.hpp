// The failure boundary for code that C libraries call back (GLib sources and signal handlers,
// WebKit and D-Bus callbacks, the task runtime's and GLib workers' tasks): an exception must never
// unwind through their frames, where it would end the program in std::terminate. Work that serves
// a page's call answers it with "<key> failed: <reason>"; other work reports on standard error.
// Anything thrown is caught, also what is not a std::exception: its reason reads "unknown error".
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tessora {

// The reason given for a failure that carries no text of its own.
inline constexpr const char* kUnknownFailure = "unknown error";

// The text of a caught failure, or `otherwise` when it carries none.
inline std::string failure_text(const std::exception_ptr& failure,
                                const char* otherwise = kUnknownFailure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return otherwise;
  }
}

template <class Body>
void run_without_unwinding(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[%s] failed: %s\n", where, error.what());
    std::fflush(stderr);
  } catch (...) {
    std::fprintf(stderr, "[%s] failed: %s\n", where, kUnknownFailure);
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

// What a page's call `key` is answered with when the work serving it threw `failure`.
inline std::string failure_answer(std::string_view key, const std::exception_ptr& failure) {
  return std::string(key) + " failed: " + failure_text(failure);
}

// Runs `body`, the work of the page's call `key`. When it throws, `fail` gets the call's failure
// answer; a call that was answered already keeps its answer (replies are once-only). What `fail`
// throws in turn is reported on standard error.
template <class Fail, class Body>
void run_answering_failures(std::string_view key, Fail&& fail, Body&& body) noexcept {
  std::exception_ptr failure;
  try {
    std::forward<Body>(body)();
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  run_without_unwinding("answer", [&] { std::forward<Fail>(fail)(failure_answer(key, failure)); });
}

}  // namespace tessora
