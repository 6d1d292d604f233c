// image/*: images the shell holds for the page (menu icons), by resource id. Decoding, reading
// files and writing out pixels grow with the page's input: they run off the main thread.
#include "webkit/core/group_commands.hpp"
#include "webkit/core/image_decoding.hpp"
#include "webkit/core/image_file.hpp"

namespace tessora {

namespace {

// Decodes off the main thread, then holds the image for the page that asked, unless that page has
// gone meanwhile.
void decode_and_hold(CoreCall& call, std::function<Result<std::vector<std::uint8_t>>()> read) {
  CoreCommandHost& host = call.host;
  // The generation is read now, on the main thread, and the main-thread step below adds the image
  // for it rather than for whatever page is current when decoding ends.
  const std::uint64_t page = host.resources().page_generation();
  // The work captures the decoder and the answer sink by value; host is used only in the returned
  // step, which runs on the main thread as run_in_background requires.
  run_call_in_background(call,
                         [&host, page, read = std::move(read), decode = host.image_decoder(),
                          answer = call.answer_later]() -> std::function<void()> {
                           auto encoded = read();
                           // A failed read or decode answers at once from the background and
                           // returns no main-thread step.
                           if (!encoded) {
                             answer(CoreAnswer(Err{encoded.error()}));
                             return nullptr;
                           }
                           auto image = decode(*encoded);
                           if (!image) {
                             answer(CoreAnswer(Err{image.error()}));
                             return nullptr;
                           }
                           // The image is shared so that the table and the returned step hold the
                           // same pixels; the step copies only the pointer.
                           auto held = std::make_shared<PageImage>(std::move(image).value());
                           return [&host, page, held, answer] {
                             auto rid = host.resources().add_for_page(page, held);
                             if (!rid) return answer(CoreAnswer(Err{rid.error()}));
                             answer(CoreAnswer(nlohmann::json(*rid)));
                           };
                         });
}

}  // namespace

GroupAnswer run_image_command(CoreCall& call) {
  CoreCommandHost& host = call.host;
  std::string_view command = call.command;
  const CallArguments& args = call.args;
  if (command == "new") {
    // Arguments are read in the order rgba, width, height, so the first wrong one is the one
    // reported.
    auto rgba = args.bytes("rgba");
    if (!rgba) return CoreAnswer(Err{rgba.error()});
    auto width = args.count("width");
    if (!width) return CoreAnswer(Err{width.error()});
    auto height = args.count("height");
    if (!height) return CoreAnswer(Err{height.error()});
    if (auto fits = check_image_size(*width, *height); !fits) return CoreAnswer(Err{fits.error()});
    // Four bytes per pixel, with the size already checked against the shell's bounds: a 2 × 3
    // image needs 24 bytes, and 23 or 25 bytes are refused with both counts in the text.
    const std::uint64_t expected = *width * *height * 4;
    if (rgba->size() != expected) {
      return CoreAnswer(Err{"a " + std::to_string(*width) + " × " + std::to_string(*height) +
                            " image needs " + std::to_string(expected) +
                            " bytes of RGBA pixels, not " + std::to_string(rgba->size())});
    }
    // This command runs wholly on the main thread, so the current generation is the calling
    // page's.
    ResourceTable& table = host.resources();
    auto rid = table.add_for_page(table.page_generation(), std::make_shared<PageImage>(PageImage{
                                                               static_cast<std::uint32_t>(*width),
                                                               static_cast<std::uint32_t>(*height),
                                                               std::move(rgba).value()}));
    if (!rid) return CoreAnswer(Err{rid.error()});
    return CoreAnswer(nlohmann::json(*rid));
  }
  if (command == "from_bytes") {
    auto bytes = args.bytes("bytes");
    if (!bytes) return CoreAnswer(Err{bytes.error()});
    // The read callback moves the bytes out of this shared vector rather than copying them;
    // decode_and_hold calls it once.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes).value());
    decode_and_hold(call,
                    [shared]() -> Result<std::vector<std::uint8_t>> { return std::move(*shared); });
    // Nothing now: decode_and_hold answers through answer_later when decoding ends.
    return std::nullopt;
  }
  if (command == "from_path") {
    auto path = args.text("path");
    if (!path) return CoreAnswer(Err{path.error()});
    // The folders are read here and copied into the work, since the background work must not touch
    // the window.
    KnownFolders folders = host.known_folders();
    // A path outside the application's folders is refused before any work is queued;
    // read_confined_file checks again after links are followed.
    auto confined = confine_image_path(folders, *path);
    if (!confined) return CoreAnswer(Err{confined.error()});
    decode_and_hold(call, [folders = std::move(folders), confined = std::move(confined).value(),
                           shown = *path] { return read_confined_file(folders, confined, shown); });
    return std::nullopt;
  }
  if (command == "rgba" || command == "size") {
    auto rid = args.resource_id("rid");
    if (!rid) return CoreAnswer(Err{rid.error()});
    auto image = host.resources().image(*rid);
    if (!image) return CoreAnswer(Err{image.error()});
    std::shared_ptr<PageImage> held = *image;
    if (command == "size")
      return CoreAnswer(nlohmann::json{{"width", held->width}, {"height", held->height}});
    // The pixels go out as a binary value, written as their list of numbers off the main thread.
    run_call_in_background(call, [held, answer = call.answer_later]() -> std::function<void()> {
      // held keeps the image alive for this work even if the table releases it meanwhile.
      answer(CoreAnswer(nlohmann::json::binary(held->rgba)));
      return nullptr;
    });
    return std::nullopt;
  }
  // Any other image/ command is answered by not_supported with the full key.
  return not_supported(call.key);
}

}  // namespace tessora
