#include "webkit/single_instance.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "scratch_folder.hpp"

namespace tessora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.path();
    folder = root / "com.example.instance";
  }

  tessora::testing::ScratchFolder scratch{"instance-test"};
  fs::path root;
  fs::path folder;
};

// What a launch on `display` ends in while `claim` answers the launches that wait on it.
Result<InstanceOutcome, std::string> launch_answered_by(const InstanceClaim& claim,
                                                        const std::vector<fs::path>& folders,
                                                        const char* display) {
  std::atomic<bool> done = false;
  std::thread running([&] {
    while (!done) {
      claim.answer_one();
      std::this_thread::sleep_for(5ms);
    }
  });
  auto launch = claim_single_instance(folders, display, 10s);
  done = true;
  running.join();
  return launch;
}

bool shown_by_running_copy(const Result<InstanceOutcome, std::string>& launch) {
  return launch.ok() && std::holds_alternative<ShownByRunningCopy>(launch.value());
}

// A socket file as a copy that was killed leaves it: bound, but nobody listens.
void leave_dead_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(SingleInstanceTest, ASecondLaunchIsAnsweredByTheRunningCopy) {
  auto first = claim_single_instance({folder}, ":5");
  ASSERT_TRUE(first.ok()) << first.error();
  auto& claim = std::get<InstanceClaim>(first.value());
  ASSERT_GE(claim.listening_socket(), 0);

  // Every name of local display 5 reaches the same copy.
  for (const char* display : {":5", ":5.0", "unix:5", "unix:5.1", "unix/:5"}) {
    SCOPED_TRACE(display);
    auto second = launch_answered_by(claim, {folder}, display);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(std::holds_alternative<ShownByRunningCopy>(second.value()));
  }
  // Another display is another claim.
  auto elsewhere = claim_single_instance({folder}, ":6");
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
      {"the socket of a killed copy",
       [](const fs::path& dir) {
         fs::remove(dir / (instance_key(":5") + ".socket"));
         leave_dead_socket(dir / (instance_key(":5") + ".socket"));
       }},
      {"a folder open to others", [](const fs::path& dir) { ::chmod(dir.c_str(), 0755); }},
      {"a folder open to its group", [](const fs::path& dir) { ::chmod(dir.c_str(), 0770); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto ended = claim_single_instance({folder}, ":5");
      ASSERT_TRUE(ended.ok()) << ended.error();
    }  // the copy ends: its lock goes with it
    c.leave(folder);
    auto next = claim_single_instance({folder}, ":5", 2s);
    ASSERT_TRUE(next.ok()) << next.error();
    ASSERT_TRUE(std::holds_alternative<InstanceClaim>(next.value()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The new copy answers the launch after it: it listens where the ended copy did.
    EXPECT_TRUE(shown_by_running_copy(
        launch_answered_by(std::get<InstanceClaim>(next.value()), {folder}, ":5")));
  }
}

TEST(DisplayNameTest, NamesOfOneLocalDisplayBecomeOne) {
  const std::pair<const char*, const char*> cases[] = {
      {":0", ":0"},
      {":0.1", ":0"},
      {"unix:0", ":0"},
      {"unix:0.0", ":0"},
      {"unix/:0", ":0"},
      {":12", ":12"},
      // Over TCP: possibly a tunnel to another machine's display, so a display of its own.
      {"localhost:0", "localhost:0"},
      {"localhost:10.0", "localhost:10"},
      {"tcp/localhost:0", "tcp/localhost:0"},
      {"desk-7:0", "desk-7:0"},
      {"", ""},
  };
  for (const auto& [display, name] : cases) {
    SCOPED_TRACE(display);
    EXPECT_EQ(local_display_name(display), name);
  }
  EXPECT_EQ(instance_key("unix:0"), instance_key(":0"));

  // Names that may reach the local display over TCP, to be checked against it.
  const std::pair<const char*, std::optional<std::string>> loopback[] = {
      {"localhost:0", "0"},           {"localhost:10.0", "10"},   {"127.0.0.1:3", "3"},
      {"tcp/localhost:0", "0"},       {"inet6/::1:2", "2"},       {":0", std::nullopt},
      {"unix:0", std::nullopt},       {"desk-7:0", std::nullopt}, {"localhost:", std::nullopt},
      {"localhostx:0", std::nullopt},
  };
  for (const auto& [display, number] : loopback) {
    SCOPED_TRACE(display);
    EXPECT_EQ(loopback_display_number(display), number);
  }
  EXPECT_NE(instance_key("localhost:0"), instance_key(":0"));
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeTrustedHoldsNoLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
  const fs::path elsewhere = root / "elsewhere";
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"a folder of another account",
       [&] {
         fs::create_directory(folder);
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       }},
      {"a symbolic link for the folder",
       [&] {
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"a symbolic link for the lock file",
       [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0700);
         fs::create_directory(elsewhere);
         fs::create_symlink(elsewhere / "lock", folder / (instance_key(":5") + ".lock"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    c.leave();
    auto launch = claim_single_instance({folder}, ":5", 2s);
    ASSERT_TRUE(launch.ok()) << launch.error();
    EXPECT_TRUE(std::holds_alternative<NoLockFolder>(launch.value()));
    // Nothing was made where the link pointed.
    EXPECT_FALSE(fs::exists(elsewhere / "lock"));
    EXPECT_FALSE(fs::exists(elsewhere / (instance_key(":5") + ".lock")));
  }
}

TEST_F(SingleInstanceTest, TheFirstFolderThatWorksHoldsTheLock) {
  // A regular file where a folder should be: nothing can be made below it.
  std::ofstream(root / "file") << "";
  // A cache folder that does not exist yet: the first copy's webview makes it soon after the
  // launch, and every later launch finds it.
  const fs::path cache = root / "home" / ".cache";
  const std::vector<fs::path> folders = {root / "file" / "runtime", cache / "com.example.instance",
                                         folder};
  auto first = claim_single_instance(folders, ":5");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(std::holds_alternative<InstanceClaim>(first.value()));
  EXPECT_TRUE(fs::exists(cache / "com.example.instance" / (instance_key(":5") + ".lock")));
  // The folders made on the way are the account's alone.
  for (const fs::path& made : {root / "home", cache}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  // The next launch finds the cache folder and reaches the running copy there.
  fs::create_directories(cache);
  EXPECT_TRUE(shown_by_running_copy(
      launch_answered_by(std::get<InstanceClaim>(first.value()), folders, ":5")));

  auto nowhere = claim_single_instance({root / "file" / "a", root / "file" / "b"}, ":5");
  ASSERT_TRUE(nowhere.ok()) << nowhere.error();
  ASSERT_TRUE(std::holds_alternative<NoLockFolder>(nowhere.value()));
  EXPECT_NE(std::get<NoLockFolder>(nowhere.value()).reason.find((root / "file" / "b").string()),
            std::string::npos);
}

TEST(InstanceFoldersTest, TheRuntimeFolderFirstThenTheCacheThenAPrivateTemporaryOne) {
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(instance_folders("com.example", "/run/user/7", "/home/a/.cache", "/tmp"),
            (std::vector<fs::path>{"/run/user/7/com.example.instance",
                                   "/home/a/.cache/com.example.instance",
                                   "/tmp/com.example-" + uid + ".instance"}));
  // No runtime folder, or a relative one, which is no runtime folder.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "run/user/7"}) {
    EXPECT_EQ(instance_folders("com.example", runtime, "/home/a/.cache", "/tmp"),
              (std::vector<fs::path>{"/home/a/.cache/com.example.instance",
                                     "/tmp/com.example-" + uid + ".instance"}));
  }
}

TEST_F(SingleInstanceTest, AnAnswerFromAnotherAccountIsNotBelieved) {
  if (::geteuid() != 0) GTEST_SKIP() << "answering as another account needs root";
  auto first = claim_single_instance({folder}, ":5");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(std::holds_alternative<InstanceClaim>(first.value()));
  // The running copy's socket is replaced by one that a process of another account listens on
  // and answers as the running copy would.
  const fs::path socket_path = folder / (instance_key(":5") + ".socket");
  fs::remove(socket_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const pid_t impostor = ::fork();
  ASSERT_GE(impostor, 0);
  if (impostor == 0) {
    // The socket's owner is the account that listens on it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 16) != 0) ::_exit(1);
    for (;;) {
      const int caller = ::accept(fd, nullptr, nullptr);
      if (caller < 0) continue;
      [[maybe_unused]] const ssize_t sent = ::write(caller, "shown\n", 6);
      ::close(caller);
    }
  }
  ::close(fd);
  auto second = claim_single_instance({folder}, ":5", 500ms);
  ::kill(impostor, SIGKILL);
  ::waitpid(impostor, nullptr, 0);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "another copy is running on this display and does not answer");
}

TEST_F(SingleInstanceTest, ACopyThatDoesNotAnswerFailsTheLaunchInTime) {
  auto first = claim_single_instance({folder}, ":5");
  ASSERT_TRUE(first.ok());
  auto second = claim_single_instance({folder}, ":5", 300ms);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "another copy is running on this display and does not answer");
}

}  // namespace
}  // namespace tessora
