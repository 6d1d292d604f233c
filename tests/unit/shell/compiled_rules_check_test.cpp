#include "webkit/compiled_rules_check.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "scratch_folder.hpp"

namespace tessora {
namespace {

namespace fs = std::filesystem;

class CompiledRulesCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = scratch.path(); }

  fs::path compiled() const { return compiled_rules_path(folder.string(), kId); }
  void compile(const std::string& bytes) const {
    std::ofstream(compiled(), std::ios::binary) << bytes;
  }
  fs::path digest() const { return folder / (std::string(kId) + ".digest"); }
  CompiledRulesState state() const { return check_compiled_rules(folder.string(), kId).state; }
  // Records the digest of `bytes` by hand, whatever stands in the compiled file's place.
  void record_digest_of(const std::string& bytes) const {
    gchar* text = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::ofstream(digest(), std::ios::binary) << text;
    g_free(text);
  }

  static constexpr const char* kId = "top-level-hosts-abc123";
  tessora::testing::ScratchFolder scratch{"rules-check"};
  fs::path folder;
};

TEST_F(CompiledRulesCheckTest, AFileIsTrustedOnlyAsItWasRecorded) {
  EXPECT_EQ(compiled(), folder / "ContentRuleList-top-level-hosts-abc123");
  EXPECT_EQ(state(), CompiledRulesState::absent);
  const std::string bytes(4096, '\x5a');
  compile(bytes);
  // Compiled by a start that could not keep its digest, or by an older build.
  EXPECT_EQ(state(), CompiledRulesState::damaged);
  ASSERT_TRUE(record_compiled_rules(folder.string(), kId).ok());
  EXPECT_EQ(state(), CompiledRulesState::checks_out);

  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"the last 64 bytes flipped",
       [&] {
         std::string flipped = bytes;
         for (std::size_t i = flipped.size() - 64; i < flipped.size(); ++i)
           flipped[i] = static_cast<char>(~flipped[i]);
         compile(flipped);
       }},
      {"cut short", [&] { compile(bytes.substr(0, 100)); }},
      {"the digest gone", [&] { fs::remove(digest()); }},
      {"a folder in its place",
       [&] {
         fs::remove(compiled());
         fs::create_directory(compiled());
       }},
      {"a dangling link in its place",
       [&] {
         fs::remove(compiled());
         fs::create_symlink(folder / "nowhere", compiled());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compile(bytes);
    ASSERT_TRUE(record_compiled_rules(folder.string(), kId).ok());
    c.damage();
    EXPECT_EQ(state(), CompiledRulesState::damaged);
    // Forgotten, so that the webview compiles the rules afresh where the file was.
    forget_compiled_rules(folder.string(), kId);
    EXPECT_FALSE(fs::exists(fs::symlink_status(compiled())));
    EXPECT_EQ(state(), CompiledRulesState::absent);
  }
}

TEST_F(CompiledRulesCheckTest, ADigestThatCannotBeWrittenIsReported) {
  compile("rules");
  fs::create_directory(digest());
  EXPECT_FALSE(record_compiled_rules(folder.string(), kId).ok());
  EXPECT_EQ(state(), CompiledRulesState::damaged);
}

// What is checked is what the webview gets: the bytes as they were read, whatever the cache file
// becomes afterwards.
TEST_F(CompiledRulesCheckTest, TheCheckedBytesAreWhatIsPlacedForTheWebview) {
  const std::string bytes(8192, '\x21');
  compile(bytes);
  ASSERT_TRUE(record_compiled_rules(folder.string(), kId).ok());
  const CheckedRules checked = check_compiled_rules(folder.string(), kId);
  ASSERT_EQ(checked.state, CompiledRulesState::checks_out);
  compile(std::string(8192, '\x7e'));  // swapped once checked

  tessora::testing::ScratchFolder run{"rules-run"};
  ASSERT_TRUE(place_checked_rules(run.path().string(), kId, checked.bytes).ok());
  std::ifstream placed(compiled_rules_path(run.path().string(), kId), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(placed), {}), bytes);
  EXPECT_EQ(
      fs::status(compiled_rules_path(run.path().string(), kId)).permissions() & fs::perms::all,
      fs::perms::owner_read | fs::perms::owner_write);
  // Never written through anything that stands there already.
  EXPECT_FALSE(place_checked_rules(run.path().string(), kId, checked.bytes).ok());
}

// Anything the account can put in the cache folder is read as a regular file of bounded size or
// not at all, at once: the check never waits on a pipe, never reads without end, never follows a
// link.
TEST_F(CompiledRulesCheckTest, OnlyABoundedRegularFileIsRead) {
  const std::string bytes(4096, '\x5a');
  const std::string elsewhere = (folder / "elsewhere").string();
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a named pipe in place of the compiled file",
       [&] {
         fs::remove(compiled());
         ASSERT_EQ(::mkfifo(compiled().c_str(), 0600), 0);
       }},
      {"a named pipe in place of the digest",
       [&] {
         fs::remove(digest());
         ASSERT_EQ(::mkfifo(digest().c_str(), 0600), 0);
       }},
      {"a link to a file that checks out in place of the compiled file",
       [&] {
         fs::rename(compiled(), elsewhere);
         fs::create_symlink(elsewhere, compiled());
       }},
      {"a link to a digest that matches in place of the digest",
       [&] {
         fs::rename(digest(), elsewhere);
         fs::create_symlink(elsewhere, digest());
       }},
      {"a link to an endless device in place of the compiled file",
       [&] {
         fs::remove(compiled());
         fs::create_symlink("/dev/zero", compiled());
       }},
      {"a file larger than any compiled one, with its own digest",
       [&] {
         const std::string large(kLargestCompiledRules + 1, '\0');
         compile(large);
         record_digest_of(large);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_compiled_rules(folder.string(), kId);
    fs::remove(elsewhere);
    compile(bytes);
    ASSERT_TRUE(record_compiled_rules(folder.string(), kId).ok());
    ASSERT_EQ(state(), CompiledRulesState::checks_out);
    c.plant();

    // On a thread of its own, so that a check that hangs fails here instead of holding the run.
    std::promise<CompiledRulesState> answer;
    std::future<CompiledRulesState> answered = answer.get_future();
    std::thread([&answer, this] { answer.set_value(state()); }).detach();
    if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Let a reader held by a pipe go, then wait for it: the thread uses this test's objects.
      for (const fs::path& pipe : {compiled(), digest()}) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      }
      answered.wait();
      ADD_FAILURE() << "the check waited on what stood in the cache folder";
      continue;
    }
    EXPECT_EQ(answered.get(), CompiledRulesState::damaged);
    forget_compiled_rules(folder.string(), kId);
    EXPECT_FALSE(fs::exists(fs::symlink_status(compiled())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(digest())));
  }
}

}  // namespace
}  // namespace tessora
