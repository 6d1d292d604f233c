#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugin_test_support.hpp"
#include "plugins/plugin_factories.hpp"
#include "plugins/store_file.hpp"
#include "plugins/store_holdings.hpp"
#include "scratch_folder.hpp"

namespace tessora {
namespace {

using testing_support::call;
using testing_support::make_app;
namespace fs = std::filesystem;

class StorePluginTest : public ::testing::Test {
 protected:
  // The store's folder sits one level inside a scratch folder of the test's own, so that a name
  // that escaped it would still land in the scratch folder and go with it.
  void SetUp() override { folder = scratch.path() / "store"; }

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

  tessora::testing::ScratchFolder scratch{"store-test"};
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
    EXPECT_EQ(call(*store, app, "set", args({{"key", "device"}, {"value", "abc"}})).value(),
              "null");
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

// Folders whose writes fail as they do on a front-desk machine: mounted read-only, or full. Each
// is a mount in this test's own mount namespace, which needs root.
struct FailingFolder {
  const char* name;
  std::string expected_error;
  void (*prepare)(const fs::path& folder);
};

void mount_or_fail(const char* source, const fs::path& target, const char* type,
                   unsigned long flags, const char* options) {
  ASSERT_EQ(::mount(source, target.c_str(), type, flags, options), 0)
      << target << ": " << std::strerror(errno);
}

const FailingFolder kFailingFolders[] = {
    {"read-only folder", "cannot write store \"wrapper.json\": Read-only file system",
     [](const fs::path& folder) {
       mount_or_fail(folder.c_str(), folder, nullptr, MS_BIND, nullptr);
       mount_or_fail(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
     }},
    {"full disk", "cannot write store \"wrapper.json\": No space left on device",
     [](const fs::path& folder) {
       // Copy the store into a tiny tmpfs over the folder, then fill what is left of it.
       const std::string kept = [&] {
         std::ifstream in(folder / "wrapper.json");
         std::stringstream s;
         s << in.rdbuf();
         return s.str();
       }();
       mount_or_fail("tmpfs", folder, "tmpfs", 0, "size=64k");
       { std::ofstream(folder / "wrapper.json") << kept; }
       std::ofstream filler(folder / "filler", std::ios::binary);
       const std::string block(4096, 'x');
       while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
         filler.flush();
     }},
};

TEST_F(StorePluginTest, AFailedWriteKeepsNothingAndNamesNoPath) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs root for a private mount namespace (read-only and full folders)";
  }
  for (const FailingFolder& failing : kFailingFolders) {
    SCOPED_TRACE(failing.name);
    fs::remove_all(folder);
    {
      auto store = fresh_plugin();
      ASSERT_TRUE(call(*store, app, "set", args({{"key", "device"}, {"value", "stored-id"}})).ok());
    }
    failing.prepare(folder);
    auto store = fresh_plugin();
    ASSERT_TRUE(call(*store, app, "load", args({{"options", {{"autoSave", true}}}})).ok());
    const std::string before = file_text("wrapper.json");

    struct Change {
      const char* command;
      nlohmann::json arguments;
    };
    for (const Change& change :
         {Change{"set", {{"key", "device"}, {"value", "never-stored"}}},
          Change{"set", {{"key", "other"}, {"value", 1}}}, Change{"delete", {{"key", "device"}}},
          Change{"clear", nlohmann::json::object()}}) {
      SCOPED_TRACE(change.command);
      auto result = call(*store, app, change.command, args(change.arguments));
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), failing.expected_error);
      EXPECT_EQ(result.error().find(folder.string()), std::string::npos);
      // Reads answer only what the file holds.
      EXPECT_EQ(call(*store, app, "get", args({{"key", "device"}})).value(), "\"stored-id\"");
      EXPECT_EQ(call(*store, app, "has", args({{"key", "other"}})).value(), "false");
      EXPECT_EQ(call(*store, app, "entries", args({})).value(), R"([["device","stored-id"]])");
    }
    EXPECT_EQ(file_text("wrapper.json"), before);
    EXPECT_EQ(::umount(folder.c_str()), 0) << std::strerror(errno);
  }
}

TEST_F(StorePluginTest, AStartRemovesTheTemporaryFilesOfKilledWrites) {
  fs::create_directories(folder / "sub");
  const char* stale[] = {".wrapper.json.123.tmp", "sub/.x.json.4294967295.tmp"};
  const char* kept[] = {"notes.tmp", ".x.tmp", ".wrapper.json.abc.tmp", "wrapper.json.1.tmp",
                        ".wrapper.json.77.tmp"};
  for (const char* name : stale) std::ofstream(folder / name) << "{";
  for (const char* name : kept) std::ofstream(folder / name) << "{";
  // A write in progress (at another start) holds its temporary file locked.
  const int busy = ::open((folder / ".wrapper.json.77.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  auto store = fresh_plugin();
  for (const char* name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  ::close(busy);
  EXPECT_TRUE(call(*store, app, "set", args({{"key", "a"}, {"value", 1}})).ok());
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

namespace tessora {
namespace {

// A store file that is there but cannot be opened, or that holds valid JSON other than an object,
// is never read as an empty store: the next write would replace the user's data with it.
TEST_F(StorePluginTest, AFileThatCannotBeReadAsAnObjectIsNeverTakenForAnEmptyStore) {
  fs::create_directories(folder);
  struct Case {
    std::string name;   // the store's name as the page gives it
    std::string error;  // what its read answers
  };
  { std::ofstream(folder / "list.json") << "[1, 2]"; }
  { std::ofstream(folder / "number.json") << "42"; }
  { std::ofstream(folder / "null.json") << "null"; }
  { std::ofstream(folder / "file") << "{}"; }
  fs::create_symlink(folder / "loop.json", folder / "loop.json");
  const Case cases[] = {
      {"list.json", "store \"list.json\" is damaged: it does not hold a JSON object"},
      {"number.json", "store \"number.json\" is damaged: it does not hold a JSON object"},
      {"null.json", "store \"null.json\" is damaged: it does not hold a JSON object"},
      {"file/inner.json", "cannot read store \"file/inner.json\": Not a directory"},
      {"loop.json", "cannot read store \"loop.json\": Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = fresh_plugin();
    auto got = call(*store, app, "get", {{"path", c.name}, {"key", "x"}});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_FALSE(call(*store, app, "set", {{"path", c.name}, {"key", "x"}, {"value", 1}}).ok());
  }
  EXPECT_EQ(file_text("list.json"), "[1, 2]");
  EXPECT_EQ(file_text("number.json"), "42");
  EXPECT_TRUE(fs::is_symlink(folder / "loop.json"));
}

TEST_F(StorePluginTest, AStoreFileThatCannotBeOpenedForWantOfDescriptorsIsNotEmpty) {
  fs::create_directories(folder);
  { std::ofstream(folder / "wrapper.json") << "{\"device\": \"abc\"}"; }
  auto store = fresh_plugin();
  // In a child process: with no descriptor left, the open fails with EMFILE.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The same road once with descriptors to spare: the sanitizers' checks of the types on it
    // need to read the process's memory map, which they cannot do without a descriptor.
    (void)call(*store, app, "get", {{"path", "other.json"}, {"key", "device"}});
    // The lowest free descriptor becomes the limit: no open succeeds any more.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    auto got = call(*store, app, "get", args({{"key", "device"}}));
    _exit(!got.ok() && got.error() == "cannot read store \"wrapper.json\": Too many open files"
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(call(*store, app, "get", args({{"key", "device"}})).value(), "\"abc\"");
}

TEST_F(StorePluginTest, AStoreStaysWithinItsBoundAndKeepsWhatItHad) {
  auto store = fresh_plugin();
  const std::string big(kLargestStoreText / 3, 'v');
  ASSERT_TRUE(call(*store, app, "set", args({{"key", "a"}, {"value", big}})).ok());
  ASSERT_TRUE(call(*store, app, "set", args({{"key", "b"}, {"value", big}})).ok());
  auto refused = call(*store, app, "set", args({{"key", "c"}, {"value", big}}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "cannot write store \"wrapper.json\": it would hold more than 32 MiB; the change is "
            "not kept");
  EXPECT_EQ(call(*store, app, "length", args({})).value(), "2");
  EXPECT_EQ(call(*store, app, "has", args({{"key", "c"}})).value(), "false");
}

// Without automatic saving, changes wait in memory for save: a change that would make the store
// larger than its file may be is refused at once, so what waits can always be saved. The sizes are
// those of the store's file as save writes it.
TEST_F(StorePluginTest, WithoutAutomaticSavingAStoreStaysWithinWhatSaveCanWrite) {
  auto store = fresh_plugin();
  ASSERT_TRUE(call(*store, app, "load", args({{"options", {{"autoSave", false}}}})).ok());
  // What the file holds beside one text value of `length` bytes.
  ASSERT_TRUE(call(*store, app, "set", args({{"key", "a"}, {"value", "v"}})).ok());
  ASSERT_TRUE(call(*store, app, "save", args({})).ok());
  const std::size_t around = fs::file_size(folder / "wrapper.json") - 1;
  const std::size_t longest = kLargestStoreText - around;

  ASSERT_EQ(
      call(*store, app, "set", args({{"key", "a"}, {"value", std::string(longest, 'v')}})).value(),
      "null");
  auto refused =
      call(*store, app, "set", args({{"key", "a"}, {"value", std::string(longest + 1, 'w')}}));
  ASSERT_FALSE(refused.ok()) << "a store one byte past the bound waits for a save that fails";
  EXPECT_EQ(refused.error(),
            "cannot write store \"wrapper.json\": it would hold more than 32 MiB; the change is "
            "not kept");
  auto another = call(*store, app, "set", args({{"key", "b"}, {"value", 1}}));
  ASSERT_FALSE(another.ok());
  EXPECT_EQ(another.error(), refused.error());

  // What waits is the store as large as allowed, and save writes it.
  EXPECT_EQ(call(*store, app, "save", args({})).value(), "null");
  EXPECT_EQ(fs::file_size(folder / "wrapper.json"), kLargestStoreText);
  auto reread = fresh_plugin();
  EXPECT_EQ(call(*reread, app, "keys", args({})).value(), R"(["a"])");
  EXPECT_EQ(call(*reread, app, "get", args({{"key", "a"}})).value(),
            "\"" + std::string(longest, 'v') + "\"");
}

}  // namespace
}  // namespace tessora

namespace tessora {
namespace {

nlohmann::json stored(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

TEST_F(StorePluginTest, TheStoresTogetherStayWithinTheirBound) {
  // Four stores of this fill the stores' bound but for a few blocks.
  const std::string quarter(kLargestStoresTogether / 4 - 64 * 1024, 'q');
  auto fill = [&](ShellPlugin& store, const std::string& name) {
    return call(store, app, "set", {{"path", name}, {"key", "v"}, {"value", quarter}});
  };
  const std::string refused_text =
      "cannot write store \"e.json\": the stores together would hold more than 64 MiB; the "
      "change is not kept";
  {
    auto store = fresh_plugin();
    for (const char* name : {"a.json", "b.json", "c.json", "sub/d.json"})
      ASSERT_TRUE(fill(*store, name).ok()) << name;
    auto refused = fill(*store, "e.json");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), refused_text);
    EXPECT_EQ(call(*store, app, "has", {{"path", "e.json"}, {"key", "v"}}).value(), "false");
    EXPECT_FALSE(fs::exists(folder / "e.json"));
    // Changes that make the stores no larger are kept, and make room.
    EXPECT_EQ(call(*store, app, "delete", {{"path", "a.json"}, {"key", "v"}}).value(), "true");
    EXPECT_TRUE(fill(*store, "e.json").ok());
  }
  for (const char* name : {"b.json", "c.json", "sub/d.json", "e.json"})
    EXPECT_TRUE(stored(folder / name) == nlohmann::json({{"v", quarter}})) << name;

  // After a restart, the files already there count; so do changes that wait for save.
  auto store = fresh_plugin();
  auto refused = fill(*store, "a.json");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "cannot write store \"a.json\": the stores together would hold more than 64 MiB; the "
            "change is not kept");
  ASSERT_TRUE(
      call(*store, app, "load", {{"path", "w.json"}, {"options", {{"autoSave", false}}}}).ok());
  EXPECT_FALSE(fill(*store, "w.json").ok());
  EXPECT_TRUE(call(*store, app, "set", {{"path", "w.json"}, {"key", "small"}, {"value", 1}}).ok());
  EXPECT_TRUE(call(*store, app, "save", {{"path", "w.json"}}).ok());
  EXPECT_EQ(stored(folder / "w.json"), nlohmann::json({{"small", 1}}));
  EXPECT_EQ(stored(folder / "a.json"), nlohmann::json::object());
}

// A folder whose files hold more than the bound (written before it was kept): its stores are
// read and emptied as ever, and those saved automatically are let go of and read again rather
// than all held at once. Changes that wait for save are never let go of.
TEST_F(StorePluginTest, StoresPastTheBoundAreReadAgainRatherThanAllHeld) {
  auto store = fresh_plugin();
  ASSERT_TRUE(
      call(*store, app, "load", {{"path", "w.json"}, {"options", {{"autoSave", false}}}}).ok());
  ASSERT_TRUE(
      call(*store, app, "set", {{"path", "w.json"}, {"key", "k"}, {"value", "waiting"}}).ok());
  fs::create_directories(folder);
  const std::string third(kLargestStoresTogether / 3, 't');
  for (const char* name : {"a.json", "b.json", "c.json"})
    std::ofstream(folder / name) << nlohmann::json({{"v", third}}).dump();
  for (const char* name : {"a.json", "b.json", "c.json"}) {
    EXPECT_EQ(call(*store, app, "length", {{"path", name}}).value(), "1") << name;
  }
  EXPECT_FALSE(call(*store, app, "set", {{"path", "new.json"}, {"key", "v"}, {"value", 1}}).ok());
  // "a.json" was let go of: the store answers what its file holds now.
  std::ofstream(folder / "a.json") << R"({"v": "changed"})";
  const std::string answer = call(*store, app, "get", {{"path", "a.json"}, {"key", "v"}}).value();
  EXPECT_EQ(answer.substr(0, 16), "\"changed\"");
  EXPECT_TRUE(call(*store, app, "clear", {{"path", "b.json"}}).ok());
  EXPECT_EQ(stored(folder / "b.json"), nlohmann::json::object());
  EXPECT_TRUE(call(*store, app, "save", {{"path", "w.json"}}).ok());
  EXPECT_EQ(stored(folder / "w.json"), nlohmann::json({{"k", "waiting"}}));
}

}  // namespace
}  // namespace tessora
