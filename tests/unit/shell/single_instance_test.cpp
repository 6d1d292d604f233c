#include "webkit/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tessora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("instance-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    folder = root / "com.example.instance";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  fs::path folder;
};

TEST_F(SingleInstanceTest, ASecondLaunchIsAnsweredByTheRunningCopy) {
  auto first = claim_single_instance(folder, ":5");
  ASSERT_TRUE(first.ok()) << first.error();
  auto& claim = std::get<InstanceClaim>(first.value());
  ASSERT_GE(claim.listening_socket(), 0);

  // ":5.0" names the same X display as ":5".
  for (const char* display : {":5", ":5.0"}) {
    SCOPED_TRACE(display);
    std::atomic<bool> answered = false;
    std::thread running([&] {
      while (!answered) {
        if (claim.answer_one()) answered = true;
        std::this_thread::sleep_for(5ms);
      }
    });
    auto second = claim_single_instance(folder, display, 10s);
    answered = true;
    running.join();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(std::holds_alternative<ShownByRunningCopy>(second.value()));
  }
  // Another display is another claim.
  auto elsewhere = claim_single_instance(folder, ":6");
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_TRUE(std::holds_alternative<InstanceClaim>(elsewhere.value()));
}

TEST_F(SingleInstanceTest, NothingLeftByAnEndedCopyBlocksTheNextStart) {
  struct Case {
    const char* name;
    void (*leave)(const fs::path& dir);
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}},
      {"a stale socket and lock file",
       [](const fs::path& dir) {
         std::ofstream(dir / (instance_key(":5") + ".socket")) << "";
         std::ofstream(dir / (instance_key(":5") + ".lock")) << "";
       }},
      {"a folder open to others", [](const fs::path& dir) { ::chmod(dir.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto ended = claim_single_instance(folder, ":5");
      ASSERT_TRUE(ended.ok()) << ended.error();
    }  // the copy ends: its lock goes with it
    c.leave(folder);
    auto next = claim_single_instance(folder, ":5", 2s);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(std::holds_alternative<InstanceClaim>(next.value()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

TEST_F(SingleInstanceTest, ACopyThatDoesNotAnswerFailsTheLaunchInTime) {
  auto first = claim_single_instance(folder, ":5");
  ASSERT_TRUE(first.ok());
  auto second = claim_single_instance(folder, ":5", 300ms);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "another copy is running on this display and does not answer");
}

}  // namespace
}  // namespace tessora
