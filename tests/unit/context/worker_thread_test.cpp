/*
 * Tests WorkerThread::start and wait. The body runs on a named thread with the requested stack
 * size. wait hands back the body's value, or no value when the body throws; in that case the
 * thread's name and the exception text go to standard error. When the thread cannot be created,
 * start fails with the system's error text.
 */
#include "runtime/worker_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "thread_stack.hpp"

namespace tessora {
namespace {

constexpr std::size_t kEightMiB = 8u * 1024u * 1024u;

using tessora::testing::own_stack_size;

TEST(WorkerThread, RunsTheBodyOnAStackOfTheChosenSize) {
  // Both 8 MiB and 16 MiB, so the size really follows the argument rather than a fixed default.
  for (std::size_t size : {kEightMiB, std::size_t{2} * kEightMiB}) {
    auto thread =
        WorkerThread<std::size_t>::start("stack-probe", size, [] { return own_stack_size(); });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_EQ(thread->wait(), size);
  }
}

TEST(WorkerThread, HandsBackTheBodysValueAndItsName) {
  auto thread = WorkerThread<std::string>::start("named-worker", kEightMiB, [] {
    // Linux limits thread names to 16 bytes, NUL included; "named-worker" fits.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name);
  });
  ASSERT_TRUE(thread.ok());
  EXPECT_EQ(thread->wait(), "named-worker");
}

TEST(WorkerThread, EscapingExceptionIsAFailureReportedOnStandardError) {
  ::testing::internal::CaptureStderr();
  auto thread = WorkerThread<int>::start("failing-body", kEightMiB, []() -> int {
    throw std::runtime_error("pattern did not compile");
  });
  ASSERT_TRUE(thread.ok());
  // A thrown body yields an empty optional from wait, not a rethrow.
  EXPECT_EQ(thread->wait(), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "thread 'failing-body' failed: pattern did not compile\n");
}

TEST(WorkerThread, RefusedThreadGivesTheSystemsDescription) {
  // Far more stack than any machine here can map.
  auto thread = WorkerThread<int>::start("too-big", std::size_t{1} << 50, [] { return 1; });
  ASSERT_FALSE(thread.ok());
  EXPECT_THAT(thread.error(), ::testing::AnyOf("Resource temporarily unavailable",
                                               "Cannot allocate memory", "Invalid argument"));
}

}  // namespace
}  // namespace tessora
