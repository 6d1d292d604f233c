/*
 * Tests the image commands a FakeWindow answers. Images live in the window's table under numeric
 * resource ids until they are closed or the table is cleared, and ids keep growing across a clear.
 * Bad arguments come back as text starting with "!" that names the problem. image/from_path reads
 * only files that really lie inside the data folder joined with the identifier, even when a path
 * uses ".." or a symlink.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_core_host.hpp"
#include "scratch_folder.hpp"

namespace tessora {
namespace {

using testing::FakeWindow;

TEST(ImageCommandsTest, ImagesAreHeldByResourceIdUntilClosed) {
  FakeWindow window;
  // Eight values, because a 2 × 1 RGBA image needs 2 × 1 × 4 bytes.
  const nlohmann::json pixels = {255, 0, 0, 255, 0, 255, 0, 128};
  auto rid = window.value("image/new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(window.value("image/size", {{"rid", rid}}),
            (nlohmann::json{{"width", 2}, {"height", 1}}));
  // The pixels come back exactly as given, so image/new keeps them unchanged.
  EXPECT_EQ(window.value("image/rgba", {{"rid", rid}}), pixels);
  // These bytes must decode to a 3 × 2 image, checked below, and get a fresh id distinct from the
  // first.
  auto decoded = window.value("image/from_bytes", {{"bytes", {'I', 'M', 'G', 3, 2}}});
  EXPECT_NE(decoded, rid);
  EXPECT_EQ(window.value("image/size", {{"rid", decoded}}),
            (nlohmann::json{{"width", 3}, {"height", 2}}));
  // call returns the answer as text, so a successful close reads "null" and a failure starts with
  // "!".
  EXPECT_EQ(window.call("resources/close", {{"rid", rid}}), "null");
  const std::string gone = "!unknown resource id " + rid.dump();
  EXPECT_EQ(window.call("image/size", {{"rid", rid}}), gone);
  // A second close of the same id is refused the same way, so an id cannot be closed twice.
  EXPECT_EQ(window.call("resources/close", {{"rid", rid}}), gone);
  // A page that goes away takes its objects with it, and ids are not handed out again.
  window.table.clear();
  // The decoded image was never closed, yet the clear removed it too.
  EXPECT_EQ(window.call("image/rgba", {{"rid", decoded}}),
            "!unknown resource id " + decoded.dump());
  auto later = window.value("image/new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  // The new id is higher than any id used before the clear, so a stale id cannot reach a new
  // image.
  EXPECT_GT(later.get<std::uint64_t>(), decoded.get<std::uint64_t>());
}

TEST(ImageCommandsTest, BadArguments) {
  FakeWindow window;
  auto menu = window.value("menu/new", {{"kind", "Menu"}})["rid"];
  struct Case {
    const char* key;
    nlohmann::json args;
    std::string answer;
  };
  // Each case pairs a command and arguments with the exact refusal text expected.
  const Case cases[] = {
      {"image/new",
       {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "!a 1 × 1 image needs 4 bytes of RGBA pixels, not 3"},
      {"image/new",
       {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       "!image/new needs \"rgba\" as a list of bytes (whole numbers 0 to 255)"},
      {"image/new",
       {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "!image/new needs \"rgba\" as a list of bytes (whole numbers 0 to 255)"},
      {"image/new",
       {{"rgba", nlohmann::json::array()}, {"width", 0}, {"height", 1}},
       "!an image is 1 to 16384 pixels wide and high"},
      {"image/new",
       {{"rgba", nlohmann::json::array()}, {"width", 4294967296}, {"height", 4294967296}},
       "!an image is 1 to 16384 pixels wide and high"},
      {"image/new",
       {{"rgba", {1, 2, 3, 4}}, {"width", 1.5}, {"height", 1}},
       "!image/new needs \"width\" as a whole number of 0 or more"},
      {"image/from_bytes",
       {{"bytes", {1, 2, 3}}},
       "!the bytes are not an image this shell can read"},
      {"image/size", {}, "!image/size needs \"rid\" as a resource id"},
      {"image/size", {{"rid", -1}}, "!image/size needs \"rid\" as a resource id"},
      {"image/size", {{"rid", 999}}, "!unknown resource id 999"},
      {"image/rgba", {{"rid", menu}}, "!resource " + menu.dump() + " is not an image"},
      {"resources/close", {{"rid", "1"}}, "!resources/close needs \"rid\" as a resource id"},
  };
  // SCOPED_TRACE names the command and its arguments, so a failure shows which case broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.args.dump());
    EXPECT_EQ(window.call(c.key, c.args), c.answer);
  }
}

TEST(ImageCommandsTest, FilesAreReadOnlyFromTheApplicationsFolders) {
  namespace fs = std::filesystem;
  const tessora::testing::ScratchFolder scratch("image-from-path");
  const fs::path& root = scratch.path();
  fs::create_directories(root / "data/com.example.app");
  fs::create_directories(root / "Pictures");
  // Every file gets the same bytes, which the fake reads as a 2 × 2 image, so only the path
  // decides the outcome.
  auto write = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "IMG\x02\x02"; };
  write(root / "data/com.example.app/icon.img");
  write(root / "Pictures/private.img");
  // The link lies inside the application's folder but points outside it, so a check on the path
  // text alone would let it through.
  fs::create_symlink(root / "Pictures/private.img", root / "data/com.example.app/link.img");

  FakeWindow window;
  window.folders.home = root.string();
  window.folders.data = (root / "data").string();
  // The application's folder is the data folder joined with the identifier.
  window.folders.identifier = "com.example.app";
  const std::string app = (root / "data/com.example.app").string();

  auto rid = window.value("image/from_path", {{"path", app + "/icon.img"}});
  EXPECT_EQ(window.value("image/size", {{"rid", rid}}),
            (nlohmann::json{{"width", 2}, {"height", 2}}));
  // The three paths are outside directly, outside through "..", and outside through the symlink;
  // each must get the same refusal.
  for (const std::string& path : {(root / "Pictures/private.img").string(),
                                  app + "/../../Pictures/private.img", app + "/link.img"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(
        window.call("image/from_path", {{"path", path}}),
        "!\"" + path + "\" is outside the application's folders; images are read only from there");
  }
  // A missing file inside the folder passes the folder check and fails at reading; only the prefix
  // is compared because the text after it depends on the platform.
  std::string missing = window.call("image/from_path", {{"path", app + "/none.png"}});
  EXPECT_TRUE(missing.starts_with("!cannot read \"" + app + "/none.png\": ")) << missing;
}

}  // namespace
}  // namespace tessora
