// Every core command meets the hostile argument shapes that the end-to-end road sends through the
// real program, here without a display (and under the sanitizers in CI): each call is answered,
// and a cheap call still answers after it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/granted_commands.hpp"
#include "core/answer_text.hpp"
#include "fake_core_host.hpp"
#include "hostile_input_support.hpp"
#include "scratch_folder.hpp"
#include "webkit/call_argument_text.hpp"
#include "webkit/core/image_decoding.hpp"
#include "webkit/core/page_menu.hpp"

namespace tessora {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;

// A window whose folders live in a temporary folder, with the files that the shapes name.
class HostileInputTest : public ::testing::Test {
 protected:
  // The scratch root holds a data folder with the app folder and a sibling whose name extends the
  // app folder's name, and a bin folder used as the executable folder. The app folder gets a
  // subfolder, a FIFO, a link out to /etc/hostname, a link to itself, an 8192² PNG and a 3 × 2
  // PNG.
  void SetUp() override {
    root_ = scratch_.path();
    app_data_ = root_ / "data" / "com.example.app";
    fs::create_directories(app_data_ / "folder");
    fs::create_directories(root_ / "data" / "com.example.app-other");
    fs::create_directories(root_ / "bin");
    // The FIFO must exist so the "not a regular file" case meets a real pipe; if it cannot be
    // made, the test stops here.
    ASSERT_EQ(::mkfifo((app_data_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/etc/hostname", app_data_ / "outside-link");
    // A link that names itself, so opening it fails with "Too many levels of symbolic links".
    fs::create_symlink(app_data_ / "loop", app_data_ / "loop");
    write(app_data_ / "bomb.png", testing::uniform_png(8192, 8192));
    write(root_ / "data" / "com.example.app-other" / "picture.png", testing::uniform_png(2, 2));
    write(app_data_ / "picture.png", testing::uniform_png(3, 2));
    // The real decoder, so the PNGs written above are read by their headers.
    window_.decoder = &decode_page_image;
    window_.folders.home = root_.string();
    window_.folders.data = (root_ / "data").string();
    window_.folders.config = (root_ / "config").string();
    window_.folders.cache = (root_ / "cache").string();
    window_.folders.executable = (root_ / "bin").string();
    // With this identifier, appData resolves to data/com.example.app, the folder SetUp filled.
    window_.folders.identifier = "com.example.app";
    // Relative paths resolve against root_, so "data/com.example.app/picture.png" reaches the 3 ×
    // 2 picture.
    window_.folders.working = root_.string();
  }
  static void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // fill_in replaces names in this order. "@appData-other" comes before "@appData" because
  // "@appData" is its prefix and would otherwise replace the start of it.
  std::vector<std::pair<std::string, std::string>> placeholders(const std::string& closed) const {
    return {{"@appData-other", (root_ / "data" / "com.example.app-other").string()},
            {"@appData", app_data_.string()},
            {"@resource", (root_ / "bin").string()},
            {"@closed", closed},
            {"@bomb-bytes", testing::bytes_json(testing::uniform_png(8192, 8192))}};
  }

  testing::ScratchFolder scratch_{"tessora-hostile"};
  fs::path root_;
  fs::path app_data_;
  FakeWindow window_;
};

// core_keys keeps only granted keys with a slash whose part before the first slash names a core
// command group. For "image/new", for example, the part checked is "image".
std::vector<std::string> core_keys() {
  std::vector<std::string> keys;
  for (const auto& granted : config::kGrantedCommands) {
    const std::string key(granted.key);
    const auto slash = key.find('/');
    if (slash != std::string::npos && is_core_command_group(key.substr(0, slash)))
      keys.push_back(key);
  }
  return keys;
}

TEST_F(HostileInputTest, EveryCoreCommandAnswersEveryShape) {
  const nlohmann::json table = testing::hostile_table();
  const auto keys = core_keys();
  ASSERT_FALSE(keys.empty());
  // A 1 × 1 image is made and its rid kept as text. Closing it makes "@closed" name a rid that no
  // longer exists.
  const std::string closed =
      window_.value("image/new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).dump();
  ASSERT_EQ(window_.call("resources/close", {{"rid", nlohmann::json::parse(closed)}}), "null");
  const auto values = placeholders(closed);
  for (const auto& shape : table["shapes"]) {
    const std::string name = shape["name"];
    SCOPED_TRACE(name);
    // Each shape is built into text, its placeholders filled, and the text parsed by the same
    // bridge parser the program uses. Shapes refused there never reach a command.
    auto arguments =
        parse_call_arguments(testing::fill_in(testing::shape_text(table, shape), values));
    if (!arguments) {
      // Refused at the bridge, with a reason a person can read.
      EXPECT_TRUE(arguments.error().starts_with("the command arguments ")) << arguments.error();
      continue;
    }
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      // call_later keeps answers that come after this returns. Background work is not held here,
      // so it runs at once.
      auto answer = window_.call_later(key, *arguments);
      // The print dialog answers when the person closes it.
      if (window_.pending_print) std::exchange(window_.pending_print, nullptr)(false);
      EXPECT_NE(*answer, "(no answer)");
      // After every hostile call, a cheap command still answers with the version.
      EXPECT_EQ(window_.call("app/version"), "\"0.4.28\"");
    }
  }
}

// The bridge checks depth and size while scanning the text, before parsing it.
TEST(CallArgumentTextTest, BoundsAreCheckedBeforeParsing) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parsed
  };
  const std::string too_deep = "the command arguments nest deeper than 128 levels";
  const Case cases[] = {
      {"no arguments", "{}", ""},
      {"as deep as allowed", nested(kDeepestArgumentNesting), ""},
      {"one level deeper", nested(kDeepestArgumentNesting + 1), too_deep},
      {"a million levels", nested(1000000), too_deep},
      {"unclosed levels", std::string(1000000, '{'), too_deep},
      {"brackets inside a text do not nest", "{\"a\":\"" + std::string(1000, '[') + "\"}", ""},
      {"an escaped quote does not end the text", "{\"a\":\"\\\"" + std::string(1000, '[') + "\"}",
       ""},
      {"as large as allowed", "\"" + std::string(kLargestArgumentText - 2, 'a') + "\"", ""},
      {"one byte larger", "\"" + std::string(kLargestArgumentText - 1, 'a') + "\"",
       "the command arguments are larger than 8 MiB"},
      {"not a number", "{\"a\":NaN}", "the command arguments are not JSON"},
      {"infinity", "{\"a\":Infinity}", "the command arguments are not JSON"},
      {"a lone surrogate", "{\"a\":\"\\ud800\"}", "the command arguments are not JSON"},
      {"bytes that are not UTF-8", "{\"a\":\"\xff\xfe\"}", "the command arguments are not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_call_arguments(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.ok()) << parsed.error();
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

TEST(AnswerTextTest, TextThatIsNotUtf8IsReplacedAndBytesAreNumbers) {
  // An invalid byte in a string answer becomes U+FFFD (EF BF BD). Binary JSON is written as an
  // array of decimal byte values, and an empty binary as [].
  EXPECT_EQ(answer_text(nlohmann::json("caf\xe9")), "\"caf\xef\xbf\xbd\"");
  EXPECT_EQ(answer_text(nlohmann::json::binary({0, 9, 10, 99, 100, 255})), "[0,9,10,99,100,255]");
  EXPECT_EQ(answer_text(nlohmann::json::binary({})), "[]");
}

TEST_F(HostileInputTest, ImagesBeyondTheBoundsAreRefusedFromTheirHeader) {
  struct Case {
    std::uint32_t width, height;
    std::string answer;
  };
  // The bound is 4194304 pixels, so 2048 × 2048 = 4194304 is held and 2049 × 2048 = 4196352 is
  // refused. 20000 × 1 has few pixels but a side over 16384, so the side check refuses it.
  const Case cases[] = {
      {3, 2, "{\"height\":2,\"width\":3}"},
      {2048, 2048, "{\"height\":2048,\"width\":2048}"},
      {2049, 2048, "!a 2049 × 2048 image is too large: an image holds at most 4194304 pixels"},
      {8192, 8192, "!a 8192 × 8192 image is too large: an image holds at most 4194304 pixels"},
      {20000, 1, "!an image is 1 to 16384 pixels wide and high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " × " + std::to_string(c.height));
    const std::string rid = window_.call(
        "image/from_bytes",
        {{"bytes",
          nlohmann::json::parse(testing::bytes_json(testing::uniform_png(c.width, c.height)))}});
    if (c.answer.starts_with("!")) {
      EXPECT_EQ(rid, c.answer);
      continue;
    }
    // Size answers list height before width, as JSON object keys are sorted.
    EXPECT_EQ(window_.call("image/size", {{"rid", nlohmann::json::parse(rid)}}), c.answer);
  }
}

TEST_F(HostileInputTest, ImageFilesAreConfinedByTheirPathBeforeTheFileSystemIsAsked) {
  const std::string folder = app_data_.string();
  auto outside = [](const std::string& path) {
    return "!\"" + path +
           "\" is outside the application's folders; images are read only from there";
  };
  const std::string other = (root_ / "data" / "com.example.app-other" / "picture.png").string();
  struct Case {
    std::string path;
    std::string answer;
  };
  // Paths outside are refused with the same text whether or not the file exists
  // (/etc/no-such-file), and a ".." path or a link is judged by where it leads. Inside the
  // folders, the pipe, a subfolder and the executable folder are not regular files. The loop and
  // the missing file report the system error, and the bomb gets as far as its header.
  const Case cases[] = {
      {"/etc/shadow", outside("/etc/shadow")},
      {"/etc/no-such-file", outside("/etc/no-such-file")},
      {other, outside(other)},
      {folder + "/../com.example.app-other/picture.png",
       outside(folder + "/../com.example.app-other/picture.png")},
      {folder + "/outside-link", outside(folder + "/outside-link")},
      {folder + "/pipe", "!cannot read \"" + folder + "/pipe\": it is not a regular file"},
      {folder + "/folder", "!cannot read \"" + folder + "/folder\": it is not a regular file"},
      {(root_ / "bin").string(),
       "!cannot read \"" + (root_ / "bin").string() + "\": it is not a regular file"},
      {folder + "/loop", "!cannot read \"" + folder + "/loop\": Too many levels of symbolic links"},
      {folder + "/missing.png",
       "!cannot read \"" + folder + "/missing.png\": No such file or directory"},
      {folder + "/bomb.png",
       "!a 8192 × 8192 image is too large: an image holds at most 4194304 pixels"},
      {std::string(40000, 'a'), "!a path has at most 32768 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 200));
    EXPECT_EQ(window_.call("image/from_path", {{"path", c.path}}), c.answer);
  }
  // A relative path is resolved against the working folder root_.
  const std::string rid =
      window_.call("image/from_path", {{"path", "data/com.example.app/picture.png"}});
  EXPECT_EQ(window_.call("image/size", {{"rid", nlohmann::json::parse(rid)}}),
            "{\"height\":2,\"width\":3}");
}

TEST_F(HostileInputTest, ACheapCallIsAnsweredWhileAnImageDecodes) {
  // From here on, decoding waits in the queue until the test runs it.
  window_.hold_background_work = true;
  auto decoding = window_.call_later(
      "image/from_bytes",
      {{"bytes", nlohmann::json::parse(testing::bytes_json(testing::uniform_png(2048, 2048)))}});
  // An unknown rid is answered at once, while the decode is still queued.
  auto pixels = window_.call_later("image/rgba", {{"rid", 999}});
  EXPECT_EQ(*decoding, "(no answer)");
  EXPECT_EQ(*pixels, "!unknown resource id 999");
  EXPECT_EQ(window_.call("app/version"), "\"0.4.28\"");
  // Running the queued work delivers the decode's answer, which is the new image's rid.
  window_.run_background_work();
  ASSERT_NE(*decoding, "(no answer)");
  EXPECT_EQ(window_.call("image/size", {{"rid", nlohmann::json::parse(*decoding)}}),
            "{\"height\":2048,\"width\":2048}");
}

TEST_F(HostileInputTest, AnImageDecodedForAPageThatHasGoneIsNotKept) {
  window_.hold_background_work = true;
  auto decoding = window_.call_later(
      "image/from_bytes",
      {{"bytes", nlohmann::json::parse(testing::bytes_json(testing::uniform_png(4, 4)))}});
  // Clearing the table between queueing and running acts as the page leaving. The finished decode
  // is then answered with an error and nothing is added.
  window_.table.clear();
  window_.run_background_work();
  EXPECT_EQ(*decoding, "!the page that asked has gone away");
  EXPECT_EQ(window_.table.size(), 0u);
}

// Each 2048² image costs 2048 × 2048 × 4 bytes = 16 MiB of RGBA, so 16 of them fill the 256 MiB
// budget. The 17th is refused, and so is even a 1-pixel image.
TEST_F(HostileInputTest, APageHoldsImagesWithinABudget) {
  const auto bytes = nlohmann::json::parse(testing::bytes_json(testing::uniform_png(2048, 2048)));
  std::vector<std::string> held;
  for (int i = 0; i < 16; ++i) held.push_back(window_.call("image/from_bytes", {{"bytes", bytes}}));
  for (const std::string& rid : held) ASSERT_FALSE(rid.starts_with("!")) << rid;
  const std::string full =
      "!the page holds 256 MiB of image pixels already; close some images first";
  EXPECT_EQ(window_.call("image/from_bytes", {{"bytes", bytes}}), full);
  EXPECT_EQ(window_.call("image/new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), full);
  // Closing one image frees 16 MiB, room for exactly one more.
  ASSERT_EQ(window_.call("resources/close", {{"rid", nlohmann::json::parse(held.back())}}), "null");
  EXPECT_FALSE(window_.call("image/from_bytes", {{"bytes", bytes}}).starts_with("!"));
  // A new page starts with nothing held.
  window_.table.clear();
  EXPECT_FALSE(window_.call("image/new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})
                   .starts_with("!"));
}

TEST_F(HostileInputTest, PathAnswersThatAreNotUtf8AreErrors) {
  // A home folder with a Latin-1 byte is refused when asked for. Resolving a relative "a" goes
  // through the working folder and is refused. "/a" plus "b" never touches it and is answered.
  window_.folders.home = "/home/caf\xe9";
  window_.folders.working = "/home/caf\xe9";
  const std::string error = "!the path is not valid UTF-8 text and cannot be handed to a page";
  EXPECT_EQ(window_.call("path/resolve_directory", {{"directory", "home"}}), error);
  EXPECT_EQ(window_.call("path/resolve", {{"paths", {"a"}}}), error);
  EXPECT_EQ(window_.call("path/resolve", {{"paths", {"/a", "b"}}}), "\"/a/b\"");
  EXPECT_EQ(window_.call("path/normalize", {{"path", std::string(40000, 'a')}}),
            "!a path has at most 32768 bytes");
}

// The bound of a path text holds whichever command takes it, and for join and resolve it holds
// for the parts together: many parts that are each short make as long a path.
TEST_F(HostileInputTest, PathTextsAreBoundedAtEveryCommand) {
  const std::string bound = "!a path has at most 32768 bytes";
  const std::string longest(32768, 'a');
  const std::string past(32769, 'a');
  // Two halves joined make 20000 + 1 + 20000 = 40001 bytes. 40000 parts of "a" joined make 79999
  // bytes, past 32768 though every part is one byte.
  const std::string half(20000, 'a');
  struct Case {
    const char* what;
    const char* key;
    nlohmann::json args;
    bool refused;
  };
  const Case cases[] = {
      {"a text as long as allowed", "path/normalize", {{"path", longest}}, false},
      {"one byte more", "path/normalize", {{"path", past}}, true},
      {"one byte more", "path/basename", {{"path", past}}, true},
      {"a folder's path as long as allowed",
       "path/resolve_directory",
       {{"directory", "appData"}, {"path", longest}},
       false},
      {"one byte more", "path/resolve_directory", {{"directory", "appData"}, {"path", past}}, true},
      {"two parts well within", "path/join", {{"paths", {"a/b", "c"}}}, false},
      {"two parts each within, too long together", "path/join", {{"paths", {half, half}}}, true},
      {"one part too long", "path/join", {{"paths", {"/x", past}}}, true},
      {"two parts each within, too long together", "path/resolve", {{"paths", {half, half}}}, true},
      {"one part too long", "path/resolve", {{"paths", {past}}}, true},
      {"many short parts", "path/join", {{"paths", std::vector<std::string>(40000, "a")}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.what);
    const std::string answer = window_.call(c.key, c.args);
    if (c.refused) {
      EXPECT_EQ(answer, bound);
    } else {
      EXPECT_FALSE(answer.starts_with("!")) << answer.substr(0, 200);
    }
  }
}

// Every door that makes an image keeps its sides within the bound, the height as the width: a
// picture one pixel wide and 20000 high has few pixels but is no image the shell holds.
TEST_F(HostileInputTest, ImageSidesAreBoundedAtEveryDoor) {
  const std::string too_long = "!an image is 1 to 16384 pixels wide and high";
  struct Case {
    std::uint32_t width, height;
    std::string answer;  // "" : held, at that size
  };
  // 16384 is the largest side allowed in either direction; 16385 is refused whatever the other
  // side is.
  const Case cases[] = {
      {1, 16384, ""},       {16384, 1, ""},       {1, 16385, too_long},
      {1, 20000, too_long}, {20000, 1, too_long},
  };
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + " × " + std::to_string(c.height);
    const std::string file = "tall-" + std::to_string(c.width) + "x" + std::to_string(c.height);
    // Each size gets its own file in the app folder, so image/from_path meets the same image as
    // the other two doors.
    write(app_data_ / file, testing::uniform_png(c.width, c.height));
    const std::pair<std::string, nlohmann::json> doors[] = {
        {"image/new",
         {{"rgba", std::vector<int>(std::size_t{c.width} * c.height * 4, 7)},
          {"width", c.width},
          {"height", c.height}}},
        {"image/from_bytes",
         {{"bytes",
           nlohmann::json::parse(testing::bytes_json(testing::uniform_png(c.width, c.height)))}}},
        {"image/from_path", {{"path", (app_data_ / file).string()}}},
    };
    for (const auto& [key, args] : doors) {
      SCOPED_TRACE(key + " of a " + size + " image");
      const std::string rid = window_.call(key, args);
      if (!c.answer.empty()) {
        EXPECT_EQ(rid, c.answer);
        continue;
      }
      ASSERT_FALSE(rid.starts_with("!")) << rid;
      EXPECT_EQ(window_.value("image/size", {{"rid", nlohmann::json::parse(rid)}}),
                (nlohmann::json{{"width", c.width}, {"height", c.height}}));
    }
  }
}

// An image file is read only up to 16 MiB: a larger one is refused by its size, before its bytes
// are read or looked at.
TEST_F(HostileInputTest, ImageFilesAreReadUpTo16MiB) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string other_format =
      "!the bytes are not an image this shell can read: only PNG and ICO images are read";
  struct Case {
    const char* name;
    std::size_t size;
    std::string answer;
  };
  // A file of exactly 16 MiB passes the size check and is refused only as an unknown format. One
  // byte more is refused by its size.
  const Case cases[] = {
      {"as-large-as-allowed.png", 16 * kMiB, other_format},
      {"one-byte-more.png", 16 * kMiB + 1, ""},
      {"far-larger.png", 64 * kMiB, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (app_data_ / c.name).string();
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, c.size);
    const std::string answer = window_.call("image/from_path", {{"path", path}});
    EXPECT_EQ(answer, c.answer.empty()
                          ? "!cannot read \"" + path + "\": an image file has at most 16 MiB"
                          : c.answer);
  }
}

// Folder names that are not UTF-8 go to a page as an error, whatever makes them so: a byte of
// another encoding, a character written in more bytes than it needs (which would hide a "/" or a
// NUL from a check that reads UTF-8), or half of a UTF-16 surrogate pair.
TEST_F(HostileInputTest, FolderNamesThatAreNotStrictUtf8AreNeverHandedToAPage) {
  const std::string refused = "!the path is not valid UTF-8 text and cannot be handed to a page";
  struct Case {
    const char* what;
    std::string name;
    bool valid;
  };
  // The invalid names cover the forms the case labels name: an overlong form, a surrogate, a code
  // point past the last character, or a cut sequence. The valid names sit at each edge those
  // checks must not cross.
  const Case cases[] = {
      {"a Latin-1 byte", "caf\xe9", false},
      {"an overlong slash in two bytes",
       "a\xc0\xaf"
       "b",
       false},
      {"an overlong NUL in two bytes",
       "a\xc0\x80"
       "b",
       false},
      {"an overlong slash in three bytes",
       "a\xe0\x80\xaf"
       "b",
       false},
      {"an overlong slash in four bytes",
       "a\xf0\x80\x80\xaf"
       "b",
       false},
      {"the largest overlong three-byte form",
       "a\xe0\x9f\xbf"
       "b",
       false},
      {"the first high surrogate",
       "a\xed\xa0\x80"
       "b",
       false},
      {"the last low surrogate",
       "a\xed\xbf\xbf"
       "b",
       false},
      {"a surrogate pair written as two characters",
       "a\xed\xa0\xbd\xed\xb8\x80"
       "b",
       false},
      {"past the last character",
       "a\xf4\x90\x80\x80"
       "b",
       false},
      {"a cut sequence", "a\xe2\x82", false},
      {"the smallest two-byte character",
       "a\xc2\x80"
       "b",
       true},
      {"the smallest three-byte character",
       "a\xe0\xa0\x80"
       "b",
       true},
      {"the last character before the surrogates",
       "a\xed\x9f\xbf"
       "b",
       true},
      {"the first character after the surrogates",
       "a\xee\x80\x80"
       "b",
       true},
      {"the smallest four-byte character",
       "a\xf0\x90\x80\x80"
       "b",
       true},
      {"the last character",
       "a\xf4\x8f\xbf\xbf"
       "b",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.folders.home = "/home/" + c.name;
    window_.folders.data = "/home/" + c.name + "/.local/share";
    // A valid name comes back as the JSON text of the path; appData adds the identifier to the
    // data folder.
    const std::string home = c.valid ? nlohmann::json("/home/" + c.name).dump() : refused;
    EXPECT_EQ(window_.call("path/resolve_directory", {{"directory", "home"}}), home);
    EXPECT_EQ(window_.call("path/resolve_directory", {{"directory", "appData"}}),
              c.valid ? nlohmann::json("/home/" + c.name + "/.local/share/com.example.app").dump()
                      : refused);
  }
}

// Throwing makes every command that asks for known folders meet an exception.
struct Throwing : FakeWindow {
  KnownFolders known_folders() const override { throw std::runtime_error("the folders are gone"); }
};

TEST(FailureBoundaryTest, ACommandThatThrowsIsAnsweredWithTheFailure) {
  Throwing window;
  // The exception is answered as "<key> failed: <message>", and the window still answers
  // afterwards.
  EXPECT_EQ(window.call("path/resolve_directory", {{"directory", "home"}}),
            "!path/resolve_directory failed: the folders are gone");
  EXPECT_EQ(window.call("app/version"), "\"0.4.28\"");
}

// Pages build menus by many calls: a chain of submenus as deep as it has items, or a menu that
// holds the same item many times over.
TEST(HostileMenusTest, DeepAndSharedMenusAreWalkedWithoutRecursionAndNotShown) {
  FakeWindow window;
  // make creates a menu of the given kind and returns its rid.
  auto make = [&](const char* kind) { return window.value("menu/new", {{"kind", kind}})["rid"]; };
  const auto top = make("Menu");
  auto last = make("Submenu");
  ASSERT_EQ(window.call("menu/append", {{"rid", top}, {"items", {last}}}), "null");
  // Beneath the top hangs a chain of 200001 submenus, each holding the next.
  for (int i = 0; i < 200000; ++i) {
    auto next = make("Submenu");
    ASSERT_EQ(window.call("menu/append", {{"rid", last}, {"items", {next}}}), "null");
    last = next;
  }
  // Looking for an id that is not there walks the whole chain and answers null.
  EXPECT_EQ(window.call("menu/get", {{"rid", top}, {"id", "no such item"}}), "null");
  // The bound is 1000 entries in at most 16 levels; the chain is far deeper.
  EXPECT_EQ(window.call("menu/set_as_window_menu", {{"rid", top}}),
            "!menu " + top.dump() +
                " is too large to show: a menu bar or context menu holds at most 1000 entries in "
                "at most 16 levels");
  // A chain held by its top alone goes without a recursion as deep as the chain.
  for (std::uint64_t rid = 2; rid <= last.get<std::uint64_t>(); ++rid)
    (void)window.table.close(rid);
  window.table.clear();

  // Forty menus, each holding the one below twice: 2^40 entries as drawn.
  auto shared = make("Submenu");
  for (int i = 0; i < 40; ++i) {
    auto twice = make("Submenu");
    ASSERT_EQ(window.call("menu/append", {{"rid", twice}, {"items", {shared, shared}}}), "null");
    shared = twice;
  }
  auto bar = make("Menu");
  ASSERT_EQ(window.call("menu/append", {{"rid", bar}, {"items", {shared}}}), "null");
  // Drawn out, this menu has 2^40 entries, yet the search still answers null.
  EXPECT_EQ(window.call("menu/get", {{"rid", bar}, {"id", "no such item"}}), "null");
  EXPECT_TRUE(window.call("menu/popup", {{"rid", bar}})
                  .starts_with("!menu " + bar.dump() + " is too large to show"));
  // The refused popup never reaches popup_page_menu.
  EXPECT_TRUE(window.popups.empty());
}

TEST(HostileMenusTest, AShownMenuBarCannotGrowPastTheBound) {
  FakeWindow window;
  auto make = [&](const char* kind) { return window.value("menu/new", {{"kind", kind}})["rid"]; };
  const auto bar = make("Menu");
  const auto sub = make("Submenu");
  ASSERT_EQ(window.call("menu/append", {{"rid", bar}, {"items", {sub}}}), "null");
  ASSERT_EQ(window.call("menu/set_as_window_menu", {{"rid", bar}}), "null");
  nlohmann::json items = nlohmann::json::array();
  // Together, the submenu and its 999 items make 1000 entries under the bar, exactly the bound.
  for (int i = 0; i < 999; ++i) items.push_back(make("MenuItem"));
  ASSERT_EQ(window.call("menu/append", {{"rid", sub}, {"items", items}}), "null");
  const int redraws = window.redraws;
  // A 1001st entry is refused: the submenu keeps 999 items and the shown bar is not redrawn.
  EXPECT_TRUE(window.call("menu/append", {{"rid", sub}, {"items", {make("MenuItem")}}})
                  .starts_with("!menu " + bar.dump() + " is too large to show"));
  EXPECT_EQ(window.value("menu/items", {{"rid", sub}}).size(), 999u);
  EXPECT_EQ(window.redraws, redraws);
}

}  // namespace
}  // namespace tessora
