#include "webkit/compiled_rules_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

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
  CompiledRulesState state() const { return check_compiled_rules(folder.string(), kId); }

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
      {"the digest gone", [&] { fs::remove(folder / (std::string(kId) + ".digest")); }},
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
  fs::create_directory(folder / (std::string(kId) + ".digest"));
  EXPECT_FALSE(record_compiled_rules(folder.string(), kId).ok());
  EXPECT_EQ(state(), CompiledRulesState::damaged);
}

}  // namespace
}  // namespace tessora
