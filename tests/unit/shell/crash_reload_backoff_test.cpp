// The waits before a window loads its page again after its web process ended.
#include "webkit/crash_reload_backoff.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessora {
namespace {

// The waits for `ended` web processes in a row, none of them followed by a finished load.
std::vector<std::uint32_t> waits(CrashReloadBackoff& backoff, int ended) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < ended; ++i) out.push_back(backoff.next_delay_ms());
  return out;
}

TEST(CrashReloadBackoff, AtOnceThenDoublingUpToTheLongestWait) {
  CrashReloadBackoff backoff;
  EXPECT_EQ(waits(backoff, 9),
            (std::vector<std::uint32_t>{0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(CrashReloadBackoff, APageThatKeepsEndingNeverComesBackToAtOnce) {
  CrashReloadBackoff backoff;
  const auto all = waits(backoff, 5000);
  for (std::size_t i = 6; i < all.size(); ++i)
    ASSERT_EQ(all[i], CrashReloadBackoff::kLongestDelayMs) << "ended process " << i + 1;
}

// A finished load starts the count over, from wherever the waits had got to.
TEST(CrashReloadBackoff, AFinishedLoadStartsOver) {
  for (const int before : {1, 2, 4, 7, 40}) {
    SCOPED_TRACE(before);
    CrashReloadBackoff backoff;
    waits(backoff, before);
    backoff.loaded();
    EXPECT_EQ(waits(backoff, 3), (std::vector<std::uint32_t>{0, 1000, 2000}));
  }
}

TEST(CrashReloadBackoff, OnlyAFinishedLoadStartsOver) {
  CrashReloadBackoff backoff;
  waits(backoff, 3);
  backoff.loaded();
  backoff.loaded();  // a second finished load changes nothing more
  EXPECT_EQ(waits(backoff, 2), (std::vector<std::uint32_t>{0, 1000}));
  // Without a finished load between them, the waits keep growing.
  EXPECT_EQ(waits(backoff, 2), (std::vector<std::uint32_t>{2000, 4000}));
}

}  // namespace
}  // namespace tessora
