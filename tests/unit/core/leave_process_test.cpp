#include "base/leave_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tessora {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

void announce_clean_up() {
  static const char kText[] = "exit-time clean-up ran\n";
  static_cast<void>(write(STDERR_FILENO, kText, sizeof kText - 1));
}

// What the program wrote is out, the status is the one asked for, and no exit handler runs while
// another thread is still at work.
TEST(LeaveProcess, FlushesTheStreamsAndSkipsExitHandlersUnderABusyThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> started{false};
        std::thread busy([&started] {
          started = true;
          std::vector<std::string> churn;
          for (;;) {
            churn.emplace_back(1000, 'x');
            if (churn.size() > 100) churn.clear();
          }
        });
        busy.detach();
        while (!started) std::this_thread::yield();
        std::atexit(announce_clean_up);
        // A fully buffered stream onto standard error: its text waits in the buffer until
        // something flushes it.
        FILE* report = fdopen(dup(STDERR_FILENO), "w");
        std::setvbuf(report, nullptr, _IOFBF, 4096);
        std::fputs("the last report\n", report);
        leave_process(42);
      },
      ::testing::ExitedWithCode(42),
      AllOf(HasSubstr("the last report"), Not(HasSubstr("exit-time clean-up ran"))));
}

}  // namespace
}  // namespace tessora
