// image/*: images the shell holds for the page (menu icons), by resource id.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "webkit/core/group_commands.hpp"
#include "webkit/core/path_texts.hpp"

namespace tessora {

namespace {

// Large enough for any icon or picture a page shows in a menu; refuses a size whose pixel buffer
// would not fit in memory.
constexpr std::uint64_t kLargestSide = 16384;

bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
    if (part->empty()) continue;  // the trailing "" of "a/b/"
    if (f == file.end() || *f != *part) return false;
  }
  return true;
}

// Pages name files by path; only files inside the application's own folders may be read, after
// links are followed, so a page cannot read the user's pictures or documents through this.
Result<std::vector<std::uint8_t>> read_application_file(const KnownFolders& folders,
                                                        const std::string& path) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return Err{"cannot read \"" + path + "\": " + error.message()};
  bool allowed = false;
  for (const std::string& folder : path_text::application_folders(folders)) {
    std::error_code folder_error;
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, folder_error);
    if (!folder_error && inside(file, real)) allowed = true;
  }
  if (!allowed) {
    return Err{"\"" + path + "\" is outside the application's folders; images are read only from "
               "there"};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Err{"cannot read \"" + path + "\""};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CoreAnswer hold(CoreCommandHost& host, PageImage image) {
  ResourceId rid = host.resources().add(std::make_shared<PageImage>(std::move(image)));
  return nlohmann::json(rid);
}

}  // namespace

GroupAnswer run_image_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  const CallArguments& args = call.args;
  if (command == "new") {
    auto rgba = args.bytes("rgba");
    if (!rgba) return CoreAnswer(Err{rgba.error()});
    auto width = args.count("width");
    if (!width) return CoreAnswer(Err{width.error()});
    auto height = args.count("height");
    if (!height) return CoreAnswer(Err{height.error()});
    if (*width == 0 || *height == 0 || *width > kLargestSide || *height > kLargestSide) {
      return CoreAnswer(Err{"an image is 1 to " + std::to_string(kLargestSide) +
                            " pixels wide and high"});
    }
    const std::uint64_t expected = *width * *height * 4;
    if (rgba->size() != expected) {
      return CoreAnswer(Err{"a " + std::to_string(*width) + " × " + std::to_string(*height) +
                            " image needs " + std::to_string(expected) +
                            " bytes of RGBA pixels, not " + std::to_string(rgba->size())});
    }
    return hold(host, PageImage{static_cast<std::uint32_t>(*width),
                                static_cast<std::uint32_t>(*height), std::move(rgba).value()});
  }
  if (command == "from_bytes" || command == "from_path") {
    std::vector<std::uint8_t> encoded;
    if (command == "from_bytes") {
      auto bytes = args.bytes("bytes");
      if (!bytes) return CoreAnswer(Err{bytes.error()});
      encoded = std::move(bytes).value();
    } else {
      auto path = args.text("path");
      if (!path) return CoreAnswer(Err{path.error()});
      auto read = read_application_file(host.known_folders(), *path);
      if (!read) return CoreAnswer(Err{read.error()});
      encoded = std::move(read).value();
    }
    auto image = host.decode_image(encoded);
    if (!image) return CoreAnswer(Err{image.error()});
    return hold(host, std::move(image).value());
  }
  if (command == "rgba" || command == "size") {
    auto rid = args.resource_id("rid");
    if (!rid) return CoreAnswer(Err{rid.error()});
    auto image = host.resources().image(*rid);
    if (!image) return CoreAnswer(Err{image.error()});
    const PageImage& held = **image;
    if (command == "size") return CoreAnswer(nlohmann::json{{"width", held.width}, {"height", held.height}});
    return CoreAnswer(nlohmann::json(held.rgba));
  }
  return not_supported(call.key);
}

}  // namespace tessora
