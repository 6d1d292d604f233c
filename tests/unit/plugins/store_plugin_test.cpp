#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/plugin_factories.hpp"
#include "plugins/store_file.hpp"
#include "plugin_test_support.hpp"

namespace tessora {
namespace {

using testing_support::call;
using testing_support::make_app;
namespace fs = std::filesystem;

class StorePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("store-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::unique_ptr<ShellPlugin> fresh_plugin() {
    auto plugin = create_store_plugin_in(folder);
    EXPECT_TRUE(plugin->initialize(ShellApp(app), nullptr).ok());
    return plugin;
  }

  std::string file_text(const char* name) {
    std::ifstream in(folder / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder;
  std::shared_ptr<testing_support::RecordingApp> app = make_app();
};

nlohmann::json args(nlohmann::json extra) {
  extra["path"] = "wrapper.json";
  return extra;
}

TEST_F(StorePluginTest, ValuesSurviveANewPluginInstance) {
  {
    auto store = fresh_plugin();
    EXPECT_EQ(call(*store, app, "load", args({{"options", {{"autoSave", true}}}})).value(),
              "\"wrapper.json\"");
    EXPECT_EQ(call(*store, app, "get", args({{"key", "device"}})).value(), "null");
    EXPECT_EQ(call(*store, app, "set", args({{"key", "device"}, {"value", "abc"}})).value(), "null");
    EXPECT_EQ(call(*store, app, "set", args({{"key", "n"}, {"value", 3}})).value(), "null");
  }
  auto store = fresh_plugin();  // as after a restart of the program
  EXPECT_EQ(call(*store, app, "get", args({{"key", "device"}})).value(), "\"abc\"");
  EXPECT_EQ(call(*store, app, "has", args({{"key", "n"}})).value(), "true");
  EXPECT_EQ(call(*store, app, "length", args({})).value(), "2");
  EXPECT_EQ(call(*store, app, "keys", args({})).value(), R"(["device","n"])");
  EXPECT_EQ(call(*store, app, "entries", args({})).value(), R"([["device","abc"],["n",3]])");
  EXPECT_EQ(call(*store, app, "delete", args({{"key", "n"}})).value(), "true");
  EXPECT_EQ(call(*store, app, "delete", args({{"key", "n"}})).value(), "false");
  EXPECT_EQ(nlohmann::json::parse(file_text("wrapper.json")), nlohmann::json({{"device", "abc"}}));
  // Only the store file is left: the temporary file of each write was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(StorePluginTest, WithoutAutomaticSavingOnlySaveWrites) {
  auto store = fresh_plugin();
  ASSERT_TRUE(call(*store, app, "load", args({{"options", {{"autoSave", false}}}})).ok());
  ASSERT_TRUE(call(*store, app, "set", args({{"key", "a"}, {"value", 1}})).ok());
  EXPECT_FALSE(fs::exists(folder / "wrapper.json"));
  EXPECT_EQ(call(*store, app, "save", args({})).value(), "null");
  EXPECT_EQ(nlohmann::json::parse(file_text("wrapper.json")), nlohmann::json({{"a", 1}}));
}

TEST_F(StorePluginTest, DamagedFileIsReportedAndKept) {
  fs::create_directories(folder);
  { std::ofstream(folder / "wrapper.json") << "{\"device\": \"abc\""; }
  auto store = fresh_plugin();
  auto loaded = call(*store, app, "load", args({}));
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("is damaged"), std::string::npos) << loaded.error();
  EXPECT_FALSE(call(*store, app, "set", args({{"key", "x"}, {"value", 1}})).ok());
  EXPECT_EQ(file_text("wrapper.json"), "{\"device\": \"abc\"");
}

TEST_F(StorePluginTest, StoreNamesStayInsideTheFolder) {
  auto store = fresh_plugin();
  for (const char* name : {"../escape.json", "/etc/passwd", "a/../../b.json", "", "a//b.json",
                           "a\\..\\b.json", "./x.json"}) {
    auto result = call(*store, app, "set", {{"path", name}, {"key", "k"}, {"value", 1}});
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "invalid store path \"" + std::string(name) + "\"");
  }
  EXPECT_TRUE(call(*store, app, "set", {{"path", "sub/x.json"}, {"key", "k"}, {"value", 1}}).ok());
  EXPECT_TRUE(fs::exists(folder / "sub" / "x.json"));
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.json"));
}

TEST_F(StorePluginTest, ReloadReadsTheFileAgain) {
  auto store = fresh_plugin();
  ASSERT_TRUE(call(*store, app, "set", args({{"key", "a"}, {"value", 1}})).ok());
  { std::ofstream(folder / "wrapper.json") << R"({"a": 2})"; }
  EXPECT_EQ(call(*store, app, "get", args({{"key", "a"}})).value(), "1");
  EXPECT_EQ(call(*store, app, "reload", args({})).value(), "null");
  EXPECT_EQ(call(*store, app, "get", args({{"key", "a"}})).value(), "2");
  EXPECT_EQ(call(*store, app, "clear", args({})).value(), "null");
  EXPECT_EQ(call(*store, app, "length", args({})).value(), "0");
}

TEST_F(StorePluginTest, MissingArgumentsGetClearErrors) {
  auto store = fresh_plugin();
  EXPECT_EQ(call(*store, app, "get", nlohmann::json::object()).error(),
            "store commands need a \"path\"");
  EXPECT_EQ(call(*store, app, "get", args({})).error(), "store/get needs a \"key\"");
  EXPECT_EQ(call(*store, app, "frobnicate", args({})).error(),
            "store/frobnicate is not supported on this platform");
}

TEST(StorePlugin, NeedsTheIdentifierForItsDefaultFolder) {
  struct NoIdentifier : testing_support::RecordingApp {
    std::string identifier() const override { return ""; }
  };
  auto store = create_store_plugin();
  EXPECT_FALSE(store->initialize(ShellApp(std::make_shared<NoIdentifier>()), nullptr).ok());
  EXPECT_TRUE(create_store_plugin()->initialize(ShellApp(make_app()), nullptr).ok());
}

}  // namespace
}  // namespace tessora
