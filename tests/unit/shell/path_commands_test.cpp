#include <gtest/gtest.h>

#include "fake_core_host.hpp"

namespace tessora {
namespace {

using testing::FakeWindow;

// Fixed absolute folders keep the expected answers free of the real system. Desktop is set to an
// empty text, which the resolver reports as not set up, and no video folder is given at all.
FakeWindow window_with_folders() {
  FakeWindow window;
  window.folders.home = "/home/desk";
  window.folders.config = "/home/desk/.config";
  window.folders.data = "/home/desk/.local/share";
  window.folders.cache = "/home/desk/.cache";
  window.folders.runtime = "/run/user/1000";
  window.folders.temp = "/tmp";
  window.folders.executable = "/opt/tessora";
  window.folders.identifier = "com.example.app";
  window.folders.working = "/srv/work";
  window.folders.user = {{"download", "/home/desk/Downloads"}, {"desktop", ""}};
  return window;
}

TEST(PathCommandsTest, PathTexts) {
  FakeWindow window = window_with_folders();
  struct Case {
    const char* key;
    nlohmann::json args;
    std::string answer;
  };
  // Normalizing keeps leading ".." on a relative path but drops it at the root, so "../a/../../b"
  // gives "../../b" while "/../x" gives "/x". Join skips empty parts and does not restart at a
  // later absolute part ("/a","/b" gives "/a/b"), while resolve restarts there ("/x","/y","z"
  // gives "/y/z"). An ext is stripped with or without its dot, but never when it is the whole
  // name. A dotfile or a trailing dot has no extension, and extname returns the extension without
  // its dot.
  const Case cases[] = {
      {"path/normalize", {{"path", "/a//b/./c/../d/"}}, "\"/a/b/d\""},
      {"path/normalize", {{"path", "../a/../../b"}}, "\"../../b\""},
      {"path/normalize", {{"path", "/../x"}}, "\"/x\""},
      {"path/normalize", {{"path", ""}}, "\".\""},
      {"path/join", {{"paths", {"a", "b/../c", "", "d.txt"}}}, "\"a/c/d.txt\""},
      {"path/join", {{"paths", {"/a", "/b"}}}, "\"/a/b\""},
      {"path/join", {{"paths", nlohmann::json::array()}}, "\".\""},
      {"path/join", {{"paths", {"a", 1}}}, "!path/join needs \"paths\" as a list of texts"},
      {"path/resolve", {{"paths", {"a", "b"}}}, "\"/srv/work/a/b\""},
      {"path/resolve", {{"paths", {"/x", "/y", "z"}}}, "\"/y/z\""},
      {"path/dirname", {{"path", "/a/b/c.txt"}}, "\"/a/b\""},
      {"path/dirname", {{"path", "/a"}}, "\"/\""},
      {"path/dirname", {{"path", "c.txt"}}, "\".\""},
      {"path/dirname", {{"path", "/"}}, "!\"/\" has no parent folder"},
      {"path/basename", {{"path", "/a/b/c.tar.gz"}}, "\"c.tar.gz\""},
      {"path/basename", {{"path", "/a/b/c.tar.gz"}, {"ext", ".gz"}}, "\"c.tar\""},
      {"path/basename", {{"path", "/a/b/c.tar.gz"}, {"ext", "gz"}}, "\"c.tar\""},
      {"path/basename", {{"path", "/a/.gz"}, {"ext", ".gz"}}, "\".gz\""},
      {"path/basename", {{"path", "/a/b/"}}, "\"b\""},
      {"path/basename", {{"path", ".."}}, "!\"..\" has no file or folder name"},
      {"path/extname", {{"path", "/a/b/c.tar.gz"}}, "\"gz\""},
      {"path/extname",
       {{"path", "/home/desk/.bashrc"}},
       "!\"/home/desk/.bashrc\" has no extension"},
      {"path/extname", {{"path", "notes."}}, "!\"notes.\" has no extension"},
      {"path/is_absolute", {{"path", "/a"}}, "true"},
      {"path/is_absolute", {{"path", "a/b"}}, "false"},
      {"path/is_absolute", {{"path", 5}}, "!path/is_absolute needs \"path\" as a text"},
      {"path/normalize", nlohmann::json::array({"a"}), "!path/normalize needs \"path\" as a text"},
  };
  // The trace carries the arguments because many cases share one key and only the arguments tell a
  // failing case apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.args.dump());
    EXPECT_EQ(window.call(c.key, c.args), c.answer);
  }
}

TEST(PathCommandsTest, KnownFolders) {
  FakeWindow window = window_with_folders();
  struct Case {
    nlohmann::json args;
    std::string answer;
  };
  // appData, appConfig and appCache add the identifier to data, config and cache. appLog is logs
  // under appData, resource sits under executable, and font is fonts under data. A path argument
  // is normalized and must stay inside its folder: climbing out through ".." or giving an absolute
  // path is refused, not resolved.
  const Case cases[] = {
      {{{"directory", "home"}}, "\"/home/desk\""},
      {{{"directory", "appData"}}, "\"/home/desk/.local/share/com.example.app\""},
      {{{"directory", "appConfig"}, {"path", "settings.json"}},
       "\"/home/desk/.config/com.example.app/settings.json\""},
      {{{"directory", "appCache"}}, "\"/home/desk/.cache/com.example.app\""},
      {{{"directory", "appLog"}}, "\"/home/desk/.local/share/com.example.app/logs\""},
      {{{"directory", "resource"}, {"path", "icons/./a.png"}}, "\"/opt/tessora/icons/a.png\""},
      {{{"directory", "download"}}, "\"/home/desk/Downloads\""},
      {{{"directory", "font"}}, "\"/home/desk/.local/share/fonts\""},
      {{{"directory", "temp"}}, "\"/tmp\""},
      {{{"directory", "desktop"}}, "!the desktop folder is not set up on this system"},
      {{{"directory", "video"}}, "!the videos folder is not set up on this system"},
      {{{"directory", "appData"}, {"path", "../../../.ssh/id_ed25519"}},
       "!\"../../../.ssh/id_ed25519\" leads out of the appData folder"},
      {{{"directory", "appData"}, {"path", "a/../../x"}},
       "!\"a/../../x\" leads out of the appData folder"},
      {{{"directory", "appData"}, {"path", "/etc/passwd"}},
       "!\"/etc/passwd\" is absolute; give a path inside the folder"},
      {{{"directory", 13}}, "!path/resolve_directory needs \"directory\" as a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(window.call("path/resolve_directory", c.args), c.answer);
  }
  // Folder names match only in their exact letter case, so "Home" is unknown. Only the start of
  // the message is checked, which leaves the rest of the listed names free.
  std::string unknown = window.call("path/resolve_directory", {{"directory", "Home"}});
  EXPECT_TRUE(unknown.starts_with("!unknown folder \"Home\"; expected one of home, config,"))
      << unknown;
}

}  // namespace
}  // namespace tessora
